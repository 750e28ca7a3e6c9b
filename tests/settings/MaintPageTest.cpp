// The device maintenance page: its rules against a recording device control
// (busy checks, retries on a timer, the chosen device, refusals, the wait
// that gives up), and the whole page against simulated devices over real
// loopback connections (versions, storage, uploads and a download, reboot,
// factory reset, clock, format and unmount).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "core/GlobalLists.h"
#include "core/WindowMessages.h"
#include "live/CMirtelEvents.h"
#include "live/ILiveHost.h"
#include "live/LiveMessages.h"
#include "sdk/findra/FactoryLogin.h"
#include "sdk/mirtel/FakeMirtelCtrl.h"
#include "sdk/mirtel/MirtelCtrl.h"
#include "settings/CSettingMaintDlg.h"
#include "settings/MaintTexts.h"
#include "sys/DialogService.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "tests/devctl/DevctlSupport.h"
#include "tests/live/LiveHostBase.h"
#include "tests/support/TestSupport.h"
#include "ui/CGdipButton.h"
#include "ui/CReportCtrl.h"
#include "ui/CResMsgDlg.h"

namespace {

// The condition is tested before the clock, so one that already holds returns at once. Waiting
// pumps messages instead of sleeping, which lets queued replies arrive. The condition runs many
// times and may act itself, as PollUntil relies on; on timeout the caller gets false and must
// check it.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 15000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    PumpMessages(20);
  }
  return true;
}

// The same name goes into DevName and DevId. The record only borrows the control, so whoever owns
// the control must keep it alive while the record is in use.
DevInfo Record(const char* name, const char* ip, long id, IMirtelCtrl* ctrl) {
  DevInfo d = MakeZeroDevInfo();
  kavo::CopyField(d.DevName, name);
  kavo::CopyField(d.DevId, name);
  kavo::CopyField(d.IPAddr, ip);
  d.DevType = DEV_TYPE_IPC;
  d.Online = 1;
  d.MirtelId = static_cast<int32_t>(id);
  d.pMirtelCtrl = ctrl;
  return d;
}

// Gives a pointer into the global list, good only while that entry stays there, and null for an
// unknown name. The tests use the result unchecked, so after a test changes DevName the old name
// must not be looked up again.
DevInfo* Find(const char* name) {
  for (DevInfo& d : g_lstDevInfo)
    if (std::string(d.DevName) == name) return &d;
  return nullptr;
}

// The answer the next boxes get, and what they asked.
struct Answers {
  kavo::MsgBoxAnswer answer = kavo::MsgBoxAnswer::Ok;
  std::vector<QString> asked;
  kavo::MsgBoxHandler previous;
  Answers() {
    // The handler captures this object, so it may stay installed only as long as the object lives;
    // the destructor puts the previous one back. Plain notices arrive here as well as questions,
    // so asked holds both.
    previous = kavo::SetMsgBoxHandler([this](const kavo::MsgBoxRequest& r) {
      asked.push_back(r.text);
      return answer;
    });
  }
  ~Answers() { kavo::SetMsgBoxHandler(previous); }
};

// The page with its timers fired by the test.
class MaintPageBase : public ::testing::Test {
 protected:
  void MakePage() {
    // Switched on before the page exists, so timers it starts while being built also wait for
    // FireTimer. Both fixtures fill g_lstDevInfo before they call this.
    CMsgTarget::SetManualTimers(true);
    page = std::make_unique<CSettingMaintDlg>(nullptr);
    page->resize(1000, 700);
    page->show();
  }
  void TearDown() override {
    // The page goes first, while the device list and the manual timer mode it was built with are
    // still in place.
    page.reset();
    CMsgTarget::SetManualTimers(false);
    g_lstDevInfo.clear();
  }
  // Looks a row up by the address in column 1, so a test can rename a device and still find its
  // row. An absent address gives -1, which the helpers below pass on unchecked.
  int Row(const char* ip) const {
    for (int r = 0; r < page->m_lstDev->GetItemCount(); ++r)
      if (page->m_lstDev->GetItemText(r, 1) == ip) return r;
    return -1;
  }
  QString Status(const char* ip) const { return page->m_lstDev->GetItemText(Row(ip), 2); }
  QString Version(const char* ip) const { return page->m_lstDev->GetItemText(Row(ip), 3); }
  void Check(const char* ip) { page->m_lstDev->CheckRow(Row(ip), TRUE); }
  // Reads the text only while the box is visible. Calling Hush before an action therefore makes
  // sure that a later Told reports that action and not an earlier message.
  QString Told() const { return page->m_pResMsgDlg->isVisible() ? page->m_pResMsgDlg->Text() : QString(); }
  void Hush() { page->m_pResMsgDlg->hide(); }
  // A version reply as the device-control sink posts it.
  void VersionReply(long id, const std::string& text) {
    // The message lives on the stack and is passed by address. That works because OnMessage is
    // called directly and returns before the message goes away.
    MaintAuxResponseMsg msg{id, 1012, text};
    page->OnMessage(WM_MAINT_AUX_RESPONSE, 1012, reinterpret_cast<LPARAM>(&msg));
  }
  void StorageReply(long id, const std::string& text) {
    MaintAuxResponseMsg msg{id, 1014, text};
    page->OnMessage(WM_MAINT_AUX_RESPONSE, 1014, reinterpret_cast<LPARAM>(&msg));
  }
  // The first index is the storage: 0 is sd1, 1 is sd2, 2 is usb. The second is the figure: 0
  // total, 1 used, 2 free, 3 percent.
  QString Label(int storage, int label) const { return page->m_storage[storage].labels[label]->text(); }

  std::unique_ptr<CSettingMaintDlg> page;
};

class MaintPageRules : public MaintPageBase {
 protected:
  void SetUp() override {
    g_lstDevInfo.clear();
    g_lstDevInfo.push_back(Record("Gate", "127.0.0.11", 5, &ctrl));
    g_lstDevInfo.push_back(Record("Yard", "127.0.0.12", 6, &ctrl));
    g_lstDevInfo.push_back(Record("Dock", "127.0.0.13", 7, &ctrl));
    MakePage();
    // Each device starts with a version that leaves HaldenNvr at 0. The calls are cleared
    // afterwards, so requests made while the page was set up do not count in a test.
    VersionReply(5, "<RESPONSE_PARAM FileSystemVersion=\"V2.0\" />");
    VersionReply(6, "<RESPONSE_PARAM FileSystemVersion=\"V2.0\" />");
    VersionReply(7, "<RESPONSE_PARAM FileSystemVersion=\"V2.0\" />");
    ctrl.ClearCalls();
  }
  // The comma after the code keeps 1007 from matching a longer number that starts with the same
  // digits, and the type name in front keeps a number in the message body from matching.
  size_t Sent(long code) {
    size_t n = 0;
    for (const std::string& c : ctrl.CallsOf("SendSystemMsg"))
      if (c.find("SYSTEM_CONTROL_MESSAGE," + std::to_string(code) + ",") != std::string::npos) ++n;
    return n;
  }
  // A member of the derived fixture is destroyed before the page held by the base, so the page
  // must already be gone by then; the base TearDown sees to that.
  FakeMirtelCtrl ctrl;
};

}  // namespace

TEST_F(MaintPageRules, EmptyOrBrokenVersionsAreAskedAgainOnATimerThreeTimes) {
  for (const char* broken : {"<RESPONSE_PARAM FileSystemVersion=\"\" />", "<RESPONSE_PARAM"}) {
    // With three retries, the first broken reply finds 0 requests sent and starts the timer, and
    // firing it sends request 1. The third firing sends request 3, and the fourth broken reply
    // starts no timer.
    for (int tries = 0; tries < CSettingMaintDlg::kVersionRetries; ++tries) {
      VersionReply(5, broken);
      EXPECT_EQ(Sent(1012), size_t(tries)) << "never asked again at once";
      ASSERT_TRUE(page->IsTimerActive(CSettingMaintDlg::TIMER_VERSION_RETRY));
      EXPECT_EQ(page->TimerPeriod(CSettingMaintDlg::TIMER_VERSION_RETRY), 2000u);
      page->FireTimer(CSettingMaintDlg::TIMER_VERSION_RETRY);
      EXPECT_EQ(Sent(1012), size_t(tries + 1));
    }
    VersionReply(5, broken);
    EXPECT_FALSE(page->IsTimerActive(CSettingMaintDlg::TIMER_VERSION_RETRY)) << "given up after three";
    EXPECT_EQ(Version("127.0.0.11"), "");
    // No good reply comes between the two kinds of broken answer, yet the second kind gets its
    // full three retries, so giving up must also start the count afresh.
    ctrl.ClearCalls();
  }
  // A good answer resets the count.
  VersionReply(5, "<SystemInfo SoftwareVersion=\"v4.3\" />");
  // This reply uses another element and attribute than the ones above and a small v, and still
  // counts as a version 4 device.
  EXPECT_EQ(Version("127.0.0.11"), "v4.3");
  EXPECT_EQ(Find("Gate")->HaldenNvr, 1);
  VersionReply(5, "<RESPONSE_PARAM FileSystemVersion=\"V3.0\" />");
  EXPECT_EQ(Find("Gate")->HaldenNvr, 1) << "never cleared here";
  EXPECT_EQ(Find("Yard")->HaldenNvr, 0);
}

TEST_F(MaintPageRules, StoragePanelsShowOnlyTheChosenDevice) {
  // Choosing a device asks it at once for its version, 1012, and its storage, 1014.
  page->ShowDevInfo(Find("Gate"));
  EXPECT_EQ(Sent(1012), 1u);
  EXPECT_EQ(Sent(1014), 1u);
  EXPECT_EQ(page->m_staticCaption->text(), LoadString(521) + ":Gate");
  const std::string reply =
      "<RESPONSE_PARAM><S Mounted=\"1\" Total=\"30436\" Used=\"1200\" Free=\"29236\" Percent=\"4\"/>"
      "<S Mounted=\"0\" Total=\"0\"/><S Mounted=\"0\" Total=\"512\" Used=\"0\" Free=\"512\" "
      "Percent=\"0\"/></RESPONSE_PARAM>";
  // Gate, the chosen device, has id 5. The reply from 6 leaves the bare captions in place, and the
  // same text from 5 then fills them.
  StorageReply(6, reply);
  EXPECT_EQ(Label(0, 0), LoadString(848) + ":") << "another device's reply is ignored";
  StorageReply(5, reply);
  EXPECT_EQ(Label(0, 0), LoadString(848) + ":30436 MB");
  EXPECT_EQ(Label(0, 1), LoadString(849) + ":1200 MB");
  EXPECT_EQ(Label(0, 2), LoadString(852) + ":29236 MB");
  EXPECT_EQ(Label(0, 3), LoadString(925) + ":4%");
  EXPECT_EQ(Label(1, 0), LoadString(848) + ":0 MB (" + LoadString(924) + ")");
  // Unmounting needs a mounted storage, while formatting is also offered for an unmounted one that
  // reports a size. Storage 2 is unmounted with 512 MB and can only be formatted; storage 1 is
  // unmounted with size 0 and offers neither.
  struct Buttons {
    int storage;
    bool format, unmount;
  } buttons[] = {{0, true, true}, {1, false, false}, {2, true, false}};
  for (const Buttons& b : buttons) {
    EXPECT_EQ(page->m_storage[b.storage].format->isEnabled(), b.format) << b.storage;
    EXPECT_EQ(page->m_storage[b.storage].unmount->isEnabled(), b.unmount) << b.storage;
  }
  // A shorter reply leaves the other panels as they were.
  StorageReply(5, "<RESPONSE_PARAM><S Mounted=\"1\" Total=\"99\"/></RESPONSE_PARAM>");
  EXPECT_EQ(Label(0, 0), LoadString(848) + ":99 MB");
  EXPECT_EQ(Label(2, 0), LoadString(848) + ":512 MB (" + LoadString(924) + ")");

  // The chosen device goes offline (its row is dropped): its figures and
  // buttons go with it, and a format or unmount says why it cannot be done.
  page->DeleteDevice("127.0.0.11");
  EXPECT_EQ(page->SelDevInfo(), nullptr);
  EXPECT_EQ(Row("127.0.0.11"), -1);
  EXPECT_EQ(page->m_staticCaption->text(), LoadString(522));
  for (int storage = 0; storage < maint::kStorageCount; ++storage) {
    EXPECT_EQ(Label(storage, 0), LoadString(848) + ":") << storage;
    EXPECT_EQ(Label(storage, 3), LoadString(925) + ":") << storage;
    EXPECT_FALSE(page->m_storage[storage].format->isEnabled()) << storage;
    EXPECT_FALSE(page->m_storage[storage].unmount->isEnabled()) << storage;
  }
  Answers yes;
  // With Yes prepared, a confirmation shown by mistake would let the command go out, so the zero
  // count below also shows that the refusal comes before any sending.
  yes.answer = kavo::MsgBoxAnswer::Yes;
  ctrl.ClearCalls();
  for (bool format : {true, false}) {
    format ? page->OnBnClickedBtnFormat(0) : page->OnBnClickedBtnUnmount(0);
    // No device is chosen: the operator is told to choose one, not that it is offline.
    EXPECT_EQ(yes.asked, std::vector<QString>{LoadString(922)}) << "told, never asked to confirm";
    EXPECT_EQ(Told(), LoadString(922));
    Hush();
    // Emptied so that the second pass is again compared with exactly one box.
    yes.asked.clear();
  }
  EXPECT_EQ(Sent(1017) + Sent(1018), 0u);

  // A chosen device that is offline while its row stays is refused as offline.
  page->ShowDevInfo(Find("Yard"));
  // Set to offline only after the device was chosen, so it is still the chosen one and the refusal
  // is 821 instead of 922.
  Find("Yard")->Online = 0;
  page->OnBnClickedBtnFormat(1);
  EXPECT_EQ(yes.asked, std::vector<QString>{LoadString(821)});
  EXPECT_EQ(Sent(1017), 0u);
}

TEST_F(MaintPageRules, FormatAndUnmountAskThenWaitFiveMinutesAtMost) {
  page->ShowDevInfo(Find("Yard"));
  Answers answers;
  struct Case {
    int storage;
    bool format;
    kavo::MsgBoxAnswer answer;
    const char* body;
  } cases[] = {
      {0, true, kavo::MsgBoxAnswer::No, nullptr},
      {1, true, kavo::MsgBoxAnswer::Yes, "<REQUEST_PARAM DevName = \"sd2\" />"},
      {2, false, kavo::MsgBoxAnswer::Yes, "<REQUEST_PARAM DevName = \"usb\" />"},
  };
  // The first case answers No, so 928 is asked and nothing goes out. The second sends 1017 with
  // sd2 to device 6, the third 1018 with usb. The handlers are called directly, so they run
  // whether or not their buttons are enabled.
  for (const Case& c : cases) {
    ctrl.ClearCalls();
    answers.answer = c.answer;
    c.format ? page->OnBnClickedBtnFormat(c.storage) : page->OnBnClickedBtnUnmount(c.storage);
    EXPECT_EQ(answers.asked.back(), LoadString(c.format ? 928 : 927));
    // A null body marks the case that was declined, and nothing after this point applies to it.
    if (!c.body) {
      EXPECT_TRUE(ctrl.CallsOf("SendSystemMsg").empty());
      continue;
    }
    ASSERT_EQ(ctrl.CallsOf("SendSystemMsg").size(), 1u);
    EXPECT_EQ(ctrl.CallsOf("SendSystemMsg")[0], "SendSystemMsg(6,SYSTEM_CONTROL_MESSAGE," +
                                                    std::to_string(c.format ? 1017 : 1018) + ",0," + c.body + ")");
    EXPECT_EQ(page->m_staticCaption->text(), LoadString(521) + ":Yard   " + LoadString(c.format ? 933 : 934));
    // While one operation waits for its result, the buttons of all panels are off, so a second one
    // cannot be started from any of them.
    for (const auto& p : page->m_storage) EXPECT_FALSE(p.format->isEnabled() || p.unmount->isEnabled());
    // The period is in milliseconds: 300000 is 300 seconds, or five minutes.
    EXPECT_EQ(page->TimerPeriod(CSettingMaintDlg::TIMER_STORAGE_WAIT), 300000u);
    // No result comes: the wait runs out.
    ctrl.ClearCalls();
    // Firing the timer stands in for the five minutes. The page must stop the timer, clear its
    // flags and drop the progress text from the caption; the calls were cleared just before, so
    // the one 1014 comes from this step.
    page->FireTimer(CSettingMaintDlg::TIMER_STORAGE_WAIT);
    EXPECT_FALSE(page->IsTimerActive(CSettingMaintDlg::TIMER_STORAGE_WAIT));
    EXPECT_EQ(page->m_bFormatting + page->m_bUnmounting, 0);
    EXPECT_EQ(Sent(1014), 1u) << "the storage is asked again";
    EXPECT_EQ(page->m_staticCaption->text(), LoadString(521) + ":Yard");
  }
  // A result that does come: told, flag cleared.
  struct Result {
    UINT msg;
    long flag;
    unsigned told;
  } results[] = {{WM_STORAGE_FORMAT_RESULT, 0, 929},
                 {WM_STORAGE_FORMAT_RESULT, 3, 931},
                 {WM_STORAGE_UNMOUNT_RESULT, 0, 930},
                 {WM_STORAGE_UNMOUNT_RESULT, 1, 932}};
  answers.answer = kavo::MsgBoxAnswer::Yes;
  for (const Result& r : results) {
    // Each pass starts a new operation, which works only because the result of the pass before
    // cleared its flag.
    r.msg == WM_STORAGE_FORMAT_RESULT ? page->OnBnClickedBtnFormat(0) : page->OnBnClickedBtnUnmount(0);
    // The last argument is the device id, here 6 for Yard, the chosen device.
    page->OnMessage(r.msg, static_cast<WPARAM>(r.flag), 6);
    EXPECT_EQ(Told(), LoadString(r.told));
    EXPECT_EQ(page->m_bFormatting + page->m_bUnmounting, 0);
    EXPECT_FALSE(page->IsTimerActive(CSettingMaintDlg::TIMER_STORAGE_WAIT));
  }
}

TEST_F(MaintPageRules, ListActionsCheckSelectionBusyFlagsAndRefusals) {
  // Nothing checked.
  for (auto action : {&CSettingMaintDlg::OnBnClickedBtnRestart, &CSettingMaintDlg::OnBnClickedBtnReset}) {
    Hush();
    (page.get()->*action)();
    EXPECT_EQ(Told(), LoadString(922));
  }
  // With a path filled in, the refusal below can only be about the missing selection.
  page->m_editFirmware->setText("/tmp/none.bin");
  Hush();
  page->OnBnClickedBtnUpgrade();
  EXPECT_EQ(Told(), LoadString(922));

  // Busy flags, in their order, with the messages of each kind of action.
  struct Busy {
    // The flags are looked at in the order upgrade, upload, download. In the first row all three
    // are set and the upgrade decides: a restart is told 823, an upgrade 825. In the other rows
    // both actions get the same text.
    int upgrading, uploading, downloading;
    unsigned listTold, transferTold;
  } busy[] = {{1, 1, 1, 823, 825}, {0, 1, 1, 832, 832}, {0, 0, 1, 836, 836}};
  // A row is checked first, so the refusals in the loop come from the flags and not from an empty
  // selection.
  Check("127.0.0.11");
  for (const Busy& b : busy) {
    page->m_bUpgrading = b.upgrading;
    page->m_bUploading = b.uploading;
    page->m_bDownloading = b.downloading;
    Hush();
    page->OnBnClickedBtnRestart();
    EXPECT_EQ(Told(), LoadString(b.listTold));
    Hush();
    page->OnBnClickedBtnUpgrade();
    EXPECT_EQ(Told(), LoadString(b.transferTold));
  }
  EXPECT_TRUE(ctrl.Calls().empty()) << "a refused action sends nothing";
  // The flags were set by hand with no transfer behind them, so no timer will clear them, and the
  // restart below would be refused.
  page->m_bUpgrading = page->m_bUploading = page->m_bDownloading = 0;

  // Two checked rows: two reboots.
  Check("127.0.0.12");
  page->OnBnClickedBtnRestart();
  EXPECT_EQ(Sent(1007), 2u);
  EXPECT_EQ(Status("127.0.0.11"), LoadString(923));
  EXPECT_EQ(Status("127.0.0.12"), LoadString(923));
  EXPECT_EQ(Status("127.0.0.13"), "");

  // A refusal in the middle: the devices started before it are still polled.
  Check("127.0.0.13");
  // Without a control the upload to Yard cannot begin, while Dock and Gate still have theirs.
  Find("Yard")->pMirtelCtrl = nullptr;  // cannot start
  Hush();
  page->OnBnClickedBtnUpgrade();
  EXPECT_EQ(Told(), LoadString(965));
  // Rows run newest first: Dock starts, Yard refuses, Gate is not tried.
  EXPECT_EQ(ctrl.CallsOf("UploadFile").size(), 1u) << "the round ends at the refusal";
  EXPECT_EQ(Status("127.0.0.13"), LoadString(823));
  // This text is left over from the reboot above, which shows that the upgrade did not touch
  // Gate's row.
  EXPECT_EQ(Status("127.0.0.11"), LoadString(923));
  // The refusal does not clear the flag, because Dock is already uploading and its progress still
  // has to be polled.
  EXPECT_EQ(page->m_bUpgrading, 1);
  EXPECT_EQ(page->TimerPeriod(CSettingMaintDlg::TIMER_UPGRADE), 1000u);
  // A progress of 42 shows as 824 with "(42%)". The -1 that follows is a failure: the row goes to
  // 826 and, with no other upload running, the flag is cleared.
  ctrl.SetResult("GetUploadProgress", 42);
  page->FireTimer(CSettingMaintDlg::TIMER_UPGRADE);
  EXPECT_EQ(Status("127.0.0.13"), LoadString(824) + "(42%)");
  ctrl.SetResult("GetUploadProgress", -1);
  page->FireTimer(CSettingMaintDlg::TIMER_UPGRADE);
  EXPECT_EQ(Status("127.0.0.13"), LoadString(826));
  EXPECT_EQ(page->m_bUpgrading, 0);

  // Factory reset asks first; Cancel sends nothing.
  Find("Yard")->pMirtelCtrl = &ctrl;
  // Yard has its control back by now, so the confirmed reset can reach all three checked devices.
  Answers answers;
  answers.answer = kavo::MsgBoxAnswer::Cancel;
  ctrl.ClearCalls();
  page->OnBnClickedBtnReset();
  ASSERT_EQ(answers.asked.size(), 1u);
  EXPECT_EQ(answers.asked[0], LoadString(9502));
  EXPECT_EQ(Sent(1002), 0u);
  answers.answer = kavo::MsgBoxAnswer::Ok;
  page->OnBnClickedBtnReset();
  EXPECT_EQ(Sent(1002), 3u);
  // The device restored its settings: it is rebooted.
  page->OnMessage(WM_MAINT_AUX_RESPONSE, 1002, 7);
  // The 7 passed above is the device id itself, not a pointer to a MaintAuxResponseMsg as for 1012
  // and 1014. It is Dock's id, so one reboot goes out.
  EXPECT_EQ(Sent(1007), 1u);
  EXPECT_EQ(Status("127.0.0.13"), LoadString(923));
  // An upgrade the device reports failed.
  page->m_bUpgrading = 1;
  page->OnMessage(WM_MAINT_AUX_RESPONSE, 20002, 5);
  // Again the last argument is a plain device id, 5 for Gate. The flag was set by hand, since no
  // upload is running at this point.
  EXPECT_EQ(Status("127.0.0.11"), LoadString(868));
  EXPECT_EQ(Status("127.0.0.12"), LoadString(923)) << "only the device that reported";
  EXPECT_EQ(page->m_bUpgrading, 0);
}

TEST_F(MaintPageRules, DownloadNamesStayInTheFolderAndChecksFollowAllAndInvert) {
  // The saved file is named after DevName, so a name with slashes or leading dots must not lead
  // out of the chosen folder.
  kavo::CopyField(Find("Gate")->DevName, "../../etc/passwd");
  Check("127.0.0.11");
  page->m_editSavePath->setText("/tmp/kavo-saves");
  page->OnBnClickedBtnDownload();
  const auto calls = ctrl.CallsOf("DownloadFile");
  ASSERT_EQ(calls.size(), 1u);
  // The folder was entered without a trailing slash, so the slash at the end of this prefix is one
  // the page has to add.
  const std::string prefix = "DownloadFile(5,0,/mnt/nand/config.xml,/tmp/kavo-saves/";
  ASSERT_EQ(calls[0].rfind(prefix, 0), 0u) << calls[0];
  // Takes what follows the prefix and drops one more character, the closing bracket of the
  // recorded call, which leaves the bare file name.
  const std::string name = calls[0].substr(prefix.size(), calls[0].size() - prefix.size() - 1);
  EXPECT_EQ(name.find('/'), std::string::npos) << name;
  EXPECT_NE(name.substr(0, 2), "..") << name;
  EXPECT_EQ(Status("127.0.0.11"), LoadString(836));
  // Timer 300 until the end.
  ctrl.SetResult("GetDownloadProgress", 100);
  // A progress of 100 ends the download: the row goes to 838 and, as no other device is
  // downloading, the flag is cleared.
  page->FireTimer(CSettingMaintDlg::TIMER_DOWNLOAD);
  EXPECT_EQ(Status("127.0.0.11"), LoadString(838));
  EXPECT_EQ(page->m_bDownloading, 0);

  // In Qt, setChecked does not emit clicked, so the handler has to be called by hand after the box
  // is set.
  page->m_chkAll->setChecked(true);
  page->OnBnClickedCheckAll();
  EXPECT_EQ(page->m_lstDev->CountRows(RR_CHECKED), 3);
  // With Yard unchecked, two of three rows are checked; inverting leaves Yard alone. Inverting
  // also clears the All box, and using the All box clears the Invert box, so the two are not shown
  // as checked together.
  page->m_lstDev->CheckRow(Row("127.0.0.12"), FALSE);
  page->m_chkInvert->setChecked(true);
  page->OnBnClickedCheckInvert();
  EXPECT_FALSE(page->m_chkAll->isChecked());
  EXPECT_EQ(page->m_lstDev->CountRows(RR_CHECKED), 1);
  EXPECT_TRUE(page->m_lstDev->GetCheck(Row("127.0.0.12")));
  page->m_chkAll->setChecked(false);
  page->OnBnClickedCheckAll();
  EXPECT_EQ(page->m_lstDev->CountRows(RR_CHECKED), 0);
  EXPECT_FALSE(page->m_chkInvert->isChecked());
}

// --- Against simulated devices.

namespace {

// Gives the live code the page under test; the pointer stays null until the fixture has built the
// page.
struct MaintLiveHost : kavo::test::LiveHostBase {
  CMsgTarget* page = nullptr;
  CMsgTarget* MaintenancePage() override { return page; }
};

// The counters are atomic, so they may be raised on another thread while the test reads them.
// After counting, the call goes on to the base class, so its handling of the event still takes
// place.
struct CountingEvents : CMirtelEvents {
  std::atomic<int> logins{0}, losses{0};
  long StatusNotify(long id, long type, const char* text) override {
    if (type == MIRTEL_STATUS_LOGIN_OK) ++logins;
    if (type == MIRTEL_STATUS_CONNECTION_LOST) ++losses;
    return CMirtelEvents::StatusNotify(id, type, text);
  }
};

class MaintDevsim : public MaintPageBase {
 protected:
  void SetUp() override {
    // The clock of cam1 is set off by 7200 seconds, two hours, which the clock test needs. Its
    // model, serial and version return in the configuration file it hands out.
    sim = devctl_test::StartDevSim(devctl_test::DevSimConfigText(
        {{"cam1", "ipc", "127.0.0.2",
          "version = V4.1.0\nmodel = KV-100\nserial = SN0001\nreboot_ms = 300\nclock_offset = 7200"},
         {"cam2", "ipc", "127.0.0.3", "version = V3.9.2\nreboot_ms = 300"}}));
    ASSERT_TRUE(sim);
    ctrl = std::make_unique<CMirtelCtrl>(devctl_test::FastOptions());
    // The event sink is attached before the devices are added, so neither login can be missed by
    // the count that is waited for below.
    ctrl->Advise(&events);
    g_lstDevInfo.clear();
    for (const char* name : {"cam1", "cam2"}) {
      const std::string ip = sim->Address(name);
      const long id = ctrl->AddDevice(ip.c_str(), sim->ControlPort(name), "admin",
                                      findra::GetFactoryLogin().password.c_str());
      g_lstDevInfo.push_back(Record(name, ip.c_str(), id, ctrl.get()));
    }
    ASSERT_TRUE(PumpUntil([this] { return events.logins >= 2; }));
    MakePage();
    // The host gets the page before it is installed, and both happen before the versions are asked
    // for, so the replies can find the page.
    live.page = page.get();
    SetLiveHost(&live);
    // What the main window does at each login.
    for (const DevInfo& d : g_lstDevInfo)
      d.pMirtelCtrl->WriteAUXStringEx(d.MirtelId, "SYSTEM_CONTROL_MESSAGE", 1012, 0, "");
    // Each test starts with both versions known, so the first replies cannot arrive in the middle
    // of it and clear a status it is checking.
    ASSERT_TRUE(PumpUntil([this] { return !Version("127.0.0.2").isEmpty() && !Version("127.0.0.3").isEmpty(); }));
  }
  void TearDown() override {
    // The control goes first, so that it raises no more events while the host and the page are
    // taken away. The simulator goes last and stays up until nothing uses it.
    ctrl.reset();
    SetLiveHost(nullptr);
    MaintPageBase::TearDown();
    sim.reset();
  }
  // Fires `timer` until the status of `ip` is `want`; the statuses seen on the way.
  std::vector<QString> PollUntil(UINT_PTR timer, const char* ip, const QString& want) {
    std::vector<QString> seen;
    PumpUntil([&] {
      page->FireTimer(timer);
      if (seen.empty() || seen.back() != Status(ip)) seen.push_back(Status(ip));
      return Status(ip) == want;
    });
    return seen;
  }
  size_t Journal(const std::string& part) { return sim->Journal().Count(part); }

  std::unique_ptr<CDevSim> sim;
  std::unique_ptr<CMirtelCtrl> ctrl;
  CountingEvents events;
  MaintLiveHost live;
};

}  // namespace

TEST_F(MaintDevsim, ListsVersionsAndStorageOfTheChosenDevice) {
  EXPECT_EQ(Version("127.0.0.2"), "V4.1.0");
  EXPECT_EQ(Version("127.0.0.3"), "V3.9.2");
  EXPECT_EQ(page->m_lstDev->GetItemText(Row("127.0.0.2"), 0), "cam1");
  EXPECT_EQ(Find("cam1")->HaldenNvr, 1) << "a V4 version marks the HaldenConfig family";
  EXPECT_EQ(Find("cam2")->HaldenNvr, 0);
  page->ShowDevInfo(Find("cam1"));
  // The label differs from its bare caption only once the storage reply has come in, so this waits
  // for that reply.
  ASSERT_TRUE(PumpUntil([this] { return Label(0, 0) != LoadString(848) + ":"; }));
  EXPECT_EQ(Label(0, 0), LoadString(848) + ":30436 MB");
  EXPECT_EQ(Label(2, 3), LoadString(925) + ":92%");
  EXPECT_FALSE(page->m_storage[1].format->isEnabled()) << "sd2: not mounted, no size";
  EXPECT_TRUE(page->m_storage[2].unmount->isEnabled());
  page->m_lstDev->CheckRow(Row("127.0.0.3"), TRUE);
  QApplication::processEvents();
  const QImage shot = page->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  // The image is saved only when the variable names a folder; otherwise it is enough that the page
  // could be drawn.
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR")) shot.save(QString(dir) + "/maint_devsim.png");
}

TEST_F(MaintDevsim, UploadsFirmwareAndConfigurationWithProgressToTheEnd) {
  const std::string dir = kavo::test::MakeTempDir("maintup");
  kavo::test::WriteFile(dir + "fw.bin", std::string(3 << 20, '\x5A'));
  kavo::test::WriteFile(dir + "cfg.xml", "<?xml version=\"1.0\" ?>\n<Config Name=\"lobby\" />\n");

  Check("127.0.0.3");
  page->m_editFirmware->setText(QString::fromStdString(dir + "fw.bin"));
  page->OnBnClickedBtnUpgrade();
  EXPECT_EQ(Status("127.0.0.3"), LoadString(823));
  EXPECT_EQ(page->m_bUpgrading, 1);
  const auto seen = PollUntil(CSettingMaintDlg::TIMER_UPGRADE, "127.0.0.3", LoadString(825));
  ASSERT_EQ(seen.back(), LoadString(825)) << "the upload reached 100";
  // Any number of percentages, even none, may be seen on the way, as that depends on timing. What
  // may not appear is another text, such as the failure 826.
  for (const QString& s : seen)
    EXPECT_TRUE(s == LoadString(823) || s == LoadString(825) || s.startsWith(LoadString(824) + "(")) << s.toStdString();
  EXPECT_EQ(page->m_bUpgrading, 1) << "upgrading until the device restarts";
  EXPECT_TRUE(sim->Journal().WaitFor("cam2 reboot", 10000)) << "the device restarts with its new firmware";

  // The configuration file to the other device.
  page->m_lstDev->CheckRow(Row("127.0.0.3"), FALSE);
  // The finished upgrade leaves the flag set, and a set flag would make the page refuse the next
  // transfer as busy.
  page->m_bUpgrading = 0;
  Check("127.0.0.2");
  page->m_editConfig->setText(QString::fromStdString(dir + "cfg.xml"));
  page->OnBnClickedBtnUploadCnf();
  EXPECT_EQ(Status("127.0.0.2"), LoadString(832));
  PollUntil(CSettingMaintDlg::TIMER_UPLOAD, "127.0.0.2", LoadString(834));
  EXPECT_EQ(Status("127.0.0.2"), LoadString(834));
  // Unlike an upgrade, which waits for the restart, a configuration upload is over as soon as it
  // reaches its end.
  EXPECT_EQ(page->m_bUploading, 0);
  EXPECT_EQ(Journal("cam1 configuration stored from"), 1u);
}

TEST_F(MaintDevsim, DownloadsTheConfigurationByteForByte) {
  const std::string dir = kavo::test::MakeTempDir("maintdown");
  // The slash cannot be part of a file name, so the file is expected as Lobby_East.xml.
  kavo::CopyField(Find("cam1")->DevName, "Lobby/East");
  Check("127.0.0.2");
  page->m_editSavePath->setText(QString::fromStdString(dir));
  page->OnBnClickedBtnDownload();
  EXPECT_EQ(Status("127.0.0.2"), LoadString(836));
  PollUntil(CSettingMaintDlg::TIMER_DOWNLOAD, "127.0.0.2", LoadString(838));
  ASSERT_EQ(Status("127.0.0.2"), LoadString(838));
  EXPECT_EQ(page->m_bDownloading, 0);
  // Model, serial and version repeat what the fixture configured for cam1; changing them there
  // means changing this text too.
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<Config Model=\"KV-100\" Serial=\"SN0001\" Version=\"V4.1.0\" "
      "/>\n";
  kavo::test::WriteFile(dir + "expected.xml", expected);
  int status = -1;
  // cmp exits with 0 only when both files hold the same bytes. The status starts at -1, so a
  // command that sets no status does not pass.
  kavo::test::RunCommand("cmp '" + dir + "Lobby_East.xml' '" + dir + "expected.xml'", &status);
  EXPECT_EQ(status, 0) << "the file as the device keeps it, under a harmless name";
}

TEST_F(MaintDevsim, RebootResetAndClockReachTheDevices) {
  Answers answers;
  Check("127.0.0.2");
  Check("127.0.0.3");
  // Both devices have logged in during SetUp, so the waits below count on from these figures and
  // not from zero.
  const int lost = events.losses, logged = events.logins;
  page->OnBnClickedBtnRestart();
  EXPECT_EQ(Status("127.0.0.2"), LoadString(923));
  EXPECT_EQ(Status("127.0.0.3"), LoadString(923));
  ASSERT_TRUE(sim->Journal().WaitFor(" reboot", 10000, 2));
  ASSERT_TRUE(PumpUntil([&] { return events.losses >= lost + 2 && events.logins >= logged + 2; }))
      << "both devices go offline and come back: " << events.losses << " " << events.logins;
  // The login after the restart asks the version again, which clears the status.
  for (const DevInfo& d : g_lstDevInfo)
    d.pMirtelCtrl->WriteAUXStringEx(d.MirtelId, "SYSTEM_CONTROL_MESSAGE", 1012, 0, "");
  ASSERT_TRUE(PumpUntil([this] { return Status("127.0.0.2").isEmpty() && Status("127.0.0.3").isEmpty(); }));

  // Factory settings after the confirmation only; the device is rebooted then.
  page->m_lstDev->CheckRow(Row("127.0.0.3"), FALSE);
  answers.answer = kavo::MsgBoxAnswer::Cancel;
  page->OnBnClickedBtnReset();
  answers.answer = kavo::MsgBoxAnswer::Ok;
  // The restart above already left a reboot in the journal, so only an increase proves that the
  // reset led to a new one.
  const size_t reboots = Journal("cam1 reboot");
  page->OnBnClickedBtnReset();
  // The device's answer comes through the page, which then reboots it.
  ASSERT_TRUE(PumpUntil([&] { return Journal("cam1 reboot") > reboots; }));
  EXPECT_EQ(Journal("cam1 aux SYSTEM_CONTROL_MESSAGE 1002"), 1u) << "Cancel sent nothing";
  EXPECT_EQ(Status("127.0.0.2"), LoadString(923));
  // Two of the three logins belong to the restart of both devices, and the third to cam1 coming
  // back after its reset.
  ASSERT_TRUE(PumpUntil([&] { return events.logins >= logged + 3; }));

  // The clock, from a PC at UTC+5:30.
  const char* old = std::getenv("TZ");
  // setenv may invalidate the pointer from getenv, so the text is copied first; afterwards the
  // pointer only tells whether TZ was set at all.
  const std::string saved = old ? old : "";
  setenv("TZ", "Asia/Kolkata", 1);
  page->OnBnClickedBtnSetTime();
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  // Makes the C library take up the restored time zone, so later tests do not go on with the
  // changed one.
  tzset();
  // Searched for in the whole list, since the boxes of the two resets are in it as well.
  EXPECT_NE(std::find(answers.asked.begin(), answers.asked.end(), LoadString(968)), answers.asked.end());
  ASSERT_TRUE(PumpUntil([&] { return Journal("cam1 aux SYSTEM_CONTROL_MESSAGE 1005") > 0; }));
  std::string line;
  for (const std::string& l : sim->Journal().Lines())
    if (l.find(" 1005 ") != std::string::npos) line = l;
  const size_t body = line.find("body=");
  ASSERT_NE(body, std::string::npos);
  const std::string text = line.substr(body + 5);
  // The time differs on each run but its length does not, so the size is compared with a sample
  // and the fixed parts are checked separately.
  ASSERT_EQ(text.size(), std::string("<REQUEST_PARAM  Time=\"20260101 00:00:00\"  TimeZone=\"1050\" />").size())
      << text;
  EXPECT_EQ(text.substr(0, 22), "<REQUEST_PARAM  Time=\"");
  // The opening part takes 22 characters and the time 17, eight for the date, a space and eight
  // for the clock, so the rest starts at 39.
  EXPECT_EQ(text.substr(39), "\"  TimeZone=\"1050\" />");
  EXPECT_EQ(page->m_pResMsgDlg->Text(), LoadString(967));
  // The device, two hours off before, now keeps the PC's time.
  ASSERT_TRUE(PumpUntil([&] { return Journal("cam1 clock set, ") > 0; }));
  // The prefix is 16 characters long and the number follows it. It must lie within 60 either way,
  // whereas the device began with an offset of 7200.
  for (const std::string& l : sim->Journal().Lines())
    if (l.rfind("cam1 clock set, ", 0) == 0) EXPECT_LT(std::abs(std::atol(l.c_str() + 16)), 60) << l;
}

TEST_F(MaintDevsim, FormatAndUnmountWithTheirResults) {
  Answers answers;
  answers.answer = kavo::MsgBoxAnswer::Yes;
  page->ShowDevInfo(Find("cam1"));
  // The format button comes on only with the storage reply, so this waits until the page knows the
  // chosen device's storages.
  ASSERT_TRUE(PumpUntil([this] { return page->m_storage[0].format->isEnabled(); }));
  page->OnBnClickedBtnFormat(0);
  EXPECT_EQ(page->m_bFormatting, 1);
  // Timers do not fire by themselves here, so only the device's result can clear the flag, not the
  // wait running out.
  ASSERT_TRUE(PumpUntil([this] { return page->m_bFormatting == 0; }));
  EXPECT_EQ(page->m_pResMsgDlg->Text(), LoadString(929));
  EXPECT_EQ(Journal("cam1 aux SYSTEM_CONTROL_MESSAGE 1017 flag=0 body=<REQUEST_PARAM DevName = \"sd1\" />"), 1u);
  EXPECT_EQ(page->m_staticCaption->text(), LoadString(521) + ":cam1");
  // The buttons were switched off for the format; that they come back shows that a new storage
  // reply has arrived.
  ASSERT_TRUE(PumpUntil([this] { return page->m_storage[2].unmount->isEnabled(); })) << "the storage asked again";
  // The card shows what the device reports after the format: nothing used.
  // Chinese joins caption and value with a colon alone, English with a space after it.
  EXPECT_TRUE(PumpUntil([this] { return Label(0, 1).endsWith(":0 MB") || Label(0, 1).endsWith(" 0 MB"); }))
      << Label(0, 1).toStdString();
  Hush();
  page->OnBnClickedBtnUnmount(2);
  ASSERT_TRUE(PumpUntil([this] { return page->m_bUnmounting == 0; }));
  EXPECT_EQ(page->m_pResMsgDlg->Text(), LoadString(930));
  EXPECT_EQ(Journal("cam1 aux SYSTEM_CONTROL_MESSAGE 1018 flag=0 body=<REQUEST_PARAM DevName = \"usb\" />"), 1u);
  // The result has to stop the wait as well, or it would run out later and ask for the storage
  // once more.
  EXPECT_FALSE(page->IsTimerActive(CSettingMaintDlg::TIMER_STORAGE_WAIT));
}

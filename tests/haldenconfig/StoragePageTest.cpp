// The disk page: nvrsim's disks listed, a confirmed format of the chosen
// disk and the disk-full policy sent on the operator's choice, byte for byte;
// the recorder's refusals shown; and the list's rules for odd answers.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "haldenconfig/CResMsgDlg.h"
#include "haldenconfig/CStorageDevConfigDlg.h"
#include "haldenconfig/CTessarDlg.h"
#include "haldenconfig/HaldenConfig.h"
#include "sdk/dravik/FakeDravik.h"
#include "sys/DialogService.h"
#include "tests/haldenconfig/HaldenTestSupport.h"
#include "ui/CReportCtrl.h"

using namespace halden;
using namespace halden_test;

namespace {

// Clicks through the disk page and compares its list, its combo and its messages with what the
// recorder was sent and holds. The first fixture uses a simulated recorder and answers the
// confirmation box from a flag, so a test sets that flag before it clicks. The second feeds answer
// texts through the SDK's fake to reach the parsing rules. Verdicts arrive while messages are
// pumped, so the tests note the message count before an action and wait for it to grow; the last
// text alone could be left from an earlier step.
constexpr int kFormat = 3501, kSetPolicy = 3503;

// Both numbers come from the disk's own record as the recorder listed it, so a request with the
// wrong mark shows that the page picked the wrong disk.
std::string FormatRequest(int index, int mark) {
  return "<FORMAT_PARAM\r\nDevIndex=\"" + std::to_string(index) + "\"\r\nVerifyMark=\"" + std::to_string(mark) +
         "\"\r\n/>";
}

std::string PolicyRequest(int policy) {
  return "<StrategyConfig\r\nStoragePolicy=\"" + std::to_string(policy) + "\"\r\n/>";
}

void Choose(QComboBox* combo, int index) {
  // setCurrentIndex alone doesn't emit activated, the signal of a user's choice, so it is sent by
  // hand. Both calls also work on a disabled combo, which the last test uses.
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

// The page's leaf; its group has the same name.
void SelectPage(CTessarDlg& dlg) { SelectPageLeaf(dlg, QStringLiteral("外设")); }

QString Cell(CStorageDevConfigDlg* page, int row, int col) { return page->List()->GetItemText(row, col); }

// The dialog is declared after the recorder and the host window, so it is destroyed before them.
class StoragePageRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler is global and captures this fixture, so the former one is kept and put back in
    // TearDown; otherwise a later box would call into a destroyed object.
    previous = kavo::SetMsgBoxHandler([this](const kavo::MsgBoxRequest& box) {
      asked.push_back(box.text);
      // Checked for every box that opens, so a box with other buttons or another caption fails
      // whichever test raised it.
      EXPECT_EQ(box.buttons, kavo::MsgBoxButtons::OkCancel);
      EXPECT_EQ(box.caption, QStringLiteral("Halden.0远程配置"));
      return confirm ? kavo::MsgBoxAnswer::Ok : kavo::MsgBoxAnswer::Cancel;
    });
    sim = StartRecorder(4);
    ASSERT_TRUE(sim);
    sim->EditState([](NvrState& s) {
      // For sdb: 50 used of 1863, status 0 listed as 正常, mounted 1 listed as 是, then device index
      // 1 and verify mark 5102, which the format request must repeat.
      s.disks = {{"sda", 112, 931, 1, 1, 0, 5101}, {"sdb", 50, 1863, 0, 1, 1, 5102}, {"usb0", 7, 100, 3, 0, 2, 5103}};
      // Policy 1 can't be mistaken for an unread combo at -1 or for its first entry at 0, so the
      // wait at the end of SetUp proves the policy was read.
      s.storagePolicy = 1;
    });
    host = MakeHostWindow();
    ASSERT_GT(LogIn(dlg, "127.0.0.1", sim->Port(), kUser, kPassword), 0);
    ASSERT_TRUE(dlg.Create(host.get()));
    dlg.ShowInRect(host.get(), HaldenRect{0, 0, 0, 0});
    page = dynamic_cast<CStorageDevConfigDlg*>(dlg.Page(kPageStorage));
    ASSERT_TRUE(page);
    SelectPage(dlg);
    // The list and the policy come in separate answers, so both are awaited before a test starts.
    ASSERT_TRUE(PumpUntil([&] { return page->List()->GetItemCount() == 3 && page->Policy()->currentIndex() == 1; }));
  }
  void TearDown() override { kavo::SetMsgBoxHandler(previous); }
  // The type matters as well as the command: a format goes out as kSysCtl, the policy as kSet.
  std::vector<std::string> Texts(uint8_t type, int command) {
    std::vector<std::string> out;
    for (const NvrRequest& r : sim->Requests())
      if (r.type == type && r.command == command) out.push_back(r.text);
    return out;
  }

  ManualTime time;
  kavo::MsgBoxHandler previous;
  std::vector<QString> asked;
  // Read when the box opens, so a test can change its answer between two clicks.
  bool confirm = true;
  std::unique_ptr<CNvrSim> sim;
  std::unique_ptr<QWidget> host;
  CTessarDlg dlg;
  CStorageDevConfigDlg* page = nullptr;
};

TEST_F(StoragePageRecorderTest, DisksAreListedAndTheSecondIsFormattedAfterConfirmation) {
  const std::vector<std::vector<QString>> rows = {{"1", "sda", "112", "931", "正在写入", "是"},
                                                  {"1", "sdb", "50", "1863", "正常", "是"},
                                                  {"1", "usb0", "7", "100", "警告", "否"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 6; ++c) EXPECT_EQ(Cell(page, r, c), rows[r][c]) << r << "," << c;
  // Filling the combo from an answer must not count as a choice, or opening the page would write
  // to the recorder.
  EXPECT_TRUE(Texts(dravik::kSet, kSetPolicy).empty()) << "showing the recorder's policy sends nothing";
  SaveShot(page, "halden_storage");

  // No row is selected yet: the page must stop at its own message, before the confirmation box and
  // before any request.
  QTest::mouseClick(page->FormatButton(), Qt::LeftButton);
  EXPECT_EQ(dlg.MsgDlg()->LastText(), QStringLiteral("请选择一个设备！"));
  EXPECT_TRUE(asked.empty());

  page->List()->selectRow(1);
  confirm = false;
  QTest::mouseClick(page->FormatButton(), Qt::LeftButton);
  // Exactly one box so far, which also makes asked[0] valid on the next line.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], QStringLiteral("格式化将清除该硬盘上的全部录像，是否继续？"));
  EXPECT_TRUE(Texts(dravik::kSysCtl, kFormat).empty()) << "cancelled: nothing erased";

  confirm = true;
  const int shown = dlg.MsgDlg()->ShownCount();
  QTest::mouseClick(page->FormatButton(), Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return dlg.MsgDlg()->ShownCount() > shown; }));
  EXPECT_EQ(dlg.MsgDlg()->LastText(), QStringLiteral("外设设置成功！"));
  ASSERT_TRUE(PumpUntil([&] { return Texts(dravik::kSysCtl, kFormat).size() == 1; }));
  // Index 1 and mark 5102 belong to sdb, the selected row. The size is checked first, so the
  // cancelled click is known to have sent nothing.
  EXPECT_EQ(Texts(dravik::kSysCtl, kFormat)[0], FormatRequest(1, 5102));
  // The recorder's verdict brings the list again, with the disk emptied.
  ASSERT_TRUE(PumpUntil([&] { return Cell(page, 1, 2) == QStringLiteral("0"); }));
  // The first disk still has its 112 used, so only the chosen one was emptied.
  EXPECT_EQ(sim->State().disks[0].used, 112);
  EXPECT_EQ(page->List()->GetItemCount(), 3) << "rebuilt, not appended";
}

TEST_F(StoragePageRecorderTest, EveryChoiceOfThePolicySendsItAndTheRecordersRefusalIsShown) {
  // Success is the recorder's word; a second choice before it is not taken.
  for (int policy : {0, 1}) {
    const int before = dlg.MsgDlg()->ShownCount();
    // The recorder starts at policy 1, so 0 and then 1 makes each round a real change.
    Choose(page->Policy(), policy);
    // Comes while the first choice still waits for its verdict: the page drops it and puts the
    // combo back to the pending value.
    Choose(page->Policy(), 1 - policy);
    EXPECT_EQ(page->Policy()->currentIndex(), policy);
    EXPECT_EQ(dlg.MsgDlg()->ShownCount(), before) << "nothing before the verdict";
    ASSERT_TRUE(PumpUntil([&] { return dlg.MsgDlg()->ShownCount() > before; }));
    EXPECT_EQ(dlg.MsgDlg()->LastText(), QStringLiteral("外设设置成功！"));
    EXPECT_EQ(sim->State().storagePolicy, policy);
  }
  // Four choices were made and two requests went out. The extra parentheses keep the commas of the
  // braced list from splitting the macro's arguments.
  EXPECT_EQ(Texts(dravik::kSet, kSetPolicy), (std::vector<std::string>{PolicyRequest(0), PolicyRequest(1)}));

  NvrFault refuse;
  refuse.refuse = true;
  sim->SetFault(kSetPolicy, refuse);
  sim->SetFault(kFormat, refuse);
  const int before = dlg.MsgDlg()->ShownCount();
  // The loop left the recorder at policy 1, so 0 is a change it can refuse.
  Choose(page->Policy(), 0);
  ASSERT_TRUE(PumpUntil([&] { return dlg.MsgDlg()->ShownCount() > before; }));
  EXPECT_EQ(dlg.MsgDlg()->LastText(), QStringLiteral("外设设置失败！")) << "the recorder's refusal, and only that";
  EXPECT_EQ(page->Policy()->currentIndex(), 1) << "the page shows the policy the recorder kept";
  EXPECT_EQ(sim->State().storagePolicy, 1);

  // A refused format shows the refusal, never a success before it.
  page->List()->selectRow(0);
  const int formatShown = dlg.MsgDlg()->ShownCount();
  QTest::mouseClick(page->FormatButton(), Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return dlg.MsgDlg()->ShownCount() > formatShown; }));
  EXPECT_EQ(dlg.MsgDlg()->LastText(), QStringLiteral("外设设置失败！"));
  // Leaves time for a second message to appear, since the wait above ends at the first.
  PumpMessages(100);
  EXPECT_EQ(dlg.MsgDlg()->ShownCount(), formatShown + 1) << "one verdict, one text";
  // The refused disk keeps its 112 used; an erased one would read 0.
  EXPECT_EQ(sim->State().disks[0].used, 112);
}

class StoragePageAnswerTest : public ::testing::Test, public FakeSession {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Open());
    page = dynamic_cast<CStorageDevConfigDlg*>(dlg->Page(kPageStorage));
    ASSERT_TRUE(page);
    SelectPage(*dlg);
  }
  // The command word picks the parser: 3500 brings the disk list, 3502 the policy.
  void Answer(int word, const std::string& text) {
    ASSERT_TRUE(fake.DeliverAnswer(handle, word, text));
    PumpMessages(0);
  }

  ManualTime time;
  CStorageDevConfigDlg* page = nullptr;
};

TEST_F(StoragePageAnswerTest, OddDisksAreSkippedCutOrLeftBlankAndAnotherListReplacesTheRows) {
  const std::string longName(70, 'N');
  // The middle disk has a child element and is skipped, so three disks give two rows. Status 2 has
  // a text but 9 has none, and Mounted 7 is neither yes nor no, so those cells stay blank.
  Answer(3500,
         "<StorageInfo>"
         "<Disk DevName=\"a\" Used=\"1 GB\" Total=\"x\" Status=\"2\" Mounted=\"7\" DevIndex=\"4\" VerifyMark=\"-9\"/>"
         "<Disk DevName=\"skipped\"><Part/></Disk>"
         "<Disk DevName=\"" +
             longName +
             "\" Status=\"9\" Mounted=\"0\"/>"
             "</StorageInfo>");
  ASSERT_EQ(page->List()->GetItemCount(), 2);
  EXPECT_EQ(Cell(page, 0, 2), QStringLiteral("1 GB")) << "shown as received";
  EXPECT_EQ(Cell(page, 0, 3), QStringLiteral("x"));
  EXPECT_EQ(Cell(page, 0, 4), QStringLiteral("异常"));
  EXPECT_TRUE(Cell(page, 0, 5).isEmpty());
  // The device index is taken from the answer and not from the row: row 0 holds index 4. The mark
  // may be negative and is kept as sent.
  EXPECT_EQ(page->Disks().at(0).nDevIndex, 4);
  EXPECT_EQ(page->Disks().at(0).nVerifyMark, -9);
  EXPECT_EQ(Cell(page, 1, 1).toStdString(), longName) << "the list shows the whole name";
  // The name of 70 characters loses its last seven in the record, while the list cell is filled
  // from the full text.
  EXPECT_EQ(page->Disks().at(1).strName, std::string(63, 'N')) << "the record keeps 63 characters";
  EXPECT_TRUE(Cell(page, 1, 4).isEmpty());
  EXPECT_EQ(Cell(page, 1, 5), QStringLiteral("否"));

  dlg->RequestPageConfig(kPageStorage);
  Answer(3500, "<StorageInfo><Disk DevName=\"b\" DevIndex=\"8\"/></StorageInfo>");
  ASSERT_EQ(page->List()->GetItemCount(), 1);
  EXPECT_EQ(Cell(page, 0, 1), QStringLiteral("b"));
  EXPECT_EQ(page->Disks().at(0).nDevIndex, 8);

  // The policy is taken by its own command, and only from a flat root.
  // Until one is read the combo shows no entry and takes no choice.
  Answer(3502, "<StrategyConfig StoragePolicy=\"1\"><x/></StrategyConfig>");
  EXPECT_EQ(page->Policy()->currentIndex(), -1);
  EXPECT_FALSE(page->Policy()->isEnabled());
  // The disabled combo still accepts a change from code, so the page itself has to undo it and
  // return to -1.
  Choose(page->Policy(), 0);
  EXPECT_EQ(page->Policy()->currentIndex(), -1);
  Answer(3502, "<StrategyConfig StoragePolicy=\"1\"/>");
  EXPECT_EQ(page->Policy()->currentIndex(), 1);
  EXPECT_TRUE(page->Policy()->isEnabled());
  int sets = 0;
  // Counts over the whole test, so the choice made before the policy was read is covered along
  // with the answers.
  for (const auto& c : fake.Calls()) sets += c.name == "SetConfig";
  EXPECT_EQ(sets, 0) << "an answer never sends the policy back";
}

}  // namespace

// The timed-reboot rule, the full-disk policy, a format and the
// record schedule say success only on the recorder's acceptance: its refusal
// shows the failure and the page goes back to what the recorder kept, a lost
// answer shows the no-answer text after 15 s and leaves the control ready
// for the next change, and a read answer that comes late leaves no built-in
// value to be sent or shown as the recorder's.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <functional>

#include "haldenconfig/CColorListCtrl.h"
#include "haldenconfig/CMaintainConfigDlg.h"
#include "haldenconfig/CRecordSettingConfigDlg.h"
#include "haldenconfig/CStorageDevConfigDlg.h"
#include "haldenconfig/ConfigPageTable.h"
#include "sys/DialogService.h"
#include "tests/haldenconfig/PageTestFixture.h"
#include "tools/nvrsim/NvrState.h"
#include "ui/CReportCtrl.h"

using namespace halden;
using namespace halden_test;

namespace {

constexpr int kGetPolicy = 3502, kSetPolicy = 3503, kGetRecord = 3600, kSetRecord = 3601;
constexpr int kGetDisks = 3500, kFormat = 3501;

// One page's change as the operator makes it, and the setting as the page
// and as the recorder hold it (in one text, to compare).
struct VerdictCase {
  int index;
  const char* tree;
  int readCommand, setCommand;
  const char* accepted;
  const char* refused;
  std::function<void(CConfigPage*)> change;
  std::function<std::string(CConfigPage*)> shown;
  std::function<std::string(const NvrState&)> held;
};

std::string DayOfEntry(int entry) { return entry == 8 ? "0" : entry == 0 ? "8" : std::to_string(entry); }

void ClickButton(CConfigPage* page, int id) {
  QTest::mouseClick(page->findChild<QPushButton*>(QString::number(id)), Qt::LeftButton);
}

void ChoosePolicy(CConfigPage* page, int policy) {
  QComboBox* combo = static_cast<CStorageDevConfigDlg*>(page)->Policy();
  combo->setCurrentIndex(policy);
  emit combo->activated(policy);
}

std::vector<VerdictCase> Cases() {
  return {
      {kPageMaintain, "维护设置", NVRCFG_GET_MAINTAIN, NVRCFG_SET_MAINTAIN, "设备重启成功！", "设备重启失败！",
       [](CConfigPage* page) {
         static_cast<CMaintainConfigDlg*>(page)->RebootDay()->setCurrentIndex(5);  // Friday
         ClickButton(page, CMaintainConfigDlg::kApplyId);
       },
       [](CConfigPage* page) {
         return DayOfEntry(static_cast<CMaintainConfigDlg*>(page)->RebootDay()->currentIndex());
       },
       [](const NvrState& s) { return std::to_string(s.rebootDay); }},
      {kPageStorage, "外设", kGetPolicy, kSetPolicy, "外设设置成功！", "外设设置失败！",
       [](CConfigPage* page) { ChoosePolicy(page, 0); },
       [](CConfigPage* page) {
         return std::to_string(static_cast<CStorageDevConfigDlg*>(page)->Policy()->currentIndex());
       },
       [](const NvrState& s) { return std::to_string(s.storagePolicy); }},
      // The second disk formatted: its use as listed and as the recorder holds it.
      {kPageStorage, "外设", kGetDisks, kFormat, "外设设置成功！", "外设设置失败！",
       [](CConfigPage* page) {
         auto* storage = static_cast<CStorageDevConfigDlg*>(page);
         storage->List()->selectRow(1);
         QTest::mouseClick(storage->FormatButton(), Qt::LeftButton);
       },
       [](CConfigPage* page) {
         return static_cast<CStorageDevConfigDlg*>(page)->List()->GetItemText(1, 2).toStdString();
       },
       [](const NvrState& s) { return std::to_string(s.disks[1].used); }},
      {kPageRecord, "录像计划", kGetRecord, kSetRecord, "录像计划设置成功！", "录像计划设置失败！",
       [](CConfigPage* page) {
         auto* record = static_cast<CRecordSettingConfigDlg*>(page);
         for (int col = 1; col <= 4; ++col) record->Grid()->SetState(0, col, 1);
         QTest::mouseClick(record->ApplyButton(), Qt::LeftButton);
       },
       [](CConfigPage* page) { return static_cast<CRecordSettingConfigDlg*>(page)->ScheduleText(); },
       [](const NvrState& s) { return s.schedules[0]; }},
  };
}

class RecorderVerdictTest : public RecorderPageTest<CConfigPage> {
 protected:
  // A recorder whose settings differ from every change above.
  void SetUp() override {
    previous = kavo::SetMsgBoxHandler([](const kavo::MsgBoxRequest&) { return kavo::MsgBoxAnswer::Ok; });
  }
  void TearDown() override { kavo::SetMsgBoxHandler(previous); }
  static void Prepare(NvrState& s) {
    s.disks = {{"sda", 112, 931, 1, 1, 0, 5101}, {"sdb", 50, 1863, 0, 1, 1, 5102}};
    s.rebootEnable = 1;
    s.rebootDay = 3;
    s.storagePolicy = 1;
    for (std::string& schedule : s.schedules) schedule.assign(336, '0');
  }
  void OpenCase(const VerdictCase& c, const std::function<void(CNvrSim&)>& faults = {}) {
    dlg.reset();
    sim.reset();
    ASSERT_NO_FATAL_FAILURE(OpenUnread(c.index, QString::fromUtf8(c.tree), [&](CNvrSim& s) {
      s.EditState(Prepare);
      if (faults) faults(s);
    }));
  }
  int Requests(int command) {
    int n = 0;
    for (const NvrRequest& r : sim->Requests()) n += r.command == command;
    return n;
  }
  bool ReadDone(const VerdictCase& c) {
    return PumpUntil([&] { return Requests(c.readCommand) > 0 && c.shown(page) == c.held(sim->State()); });
  }
  kavo::MsgBoxHandler previous;
};

TEST_F(RecorderVerdictTest, SuccessOnlyOnAcceptanceAndARefusalShowsWhatTheRecorderKept) {
  for (const VerdictCase& c : Cases()) {
    for (bool refuse : {false, true}) {
      SCOPED_TRACE(std::string(c.tree) + (refuse ? " refused" : " accepted"));
      ASSERT_NO_FATAL_FAILURE(OpenCase(c, [&](CNvrSim& s) {
        NvrFault fault;
        fault.refuse = refuse;
        s.SetFault(c.setCommand, fault);
      }));
      ASSERT_TRUE(ReadDone(c));
      const std::string before = c.held(sim->State());
      const int shown = dlg->MsgDlg()->ShownCount();
      c.change(page);
      EXPECT_EQ(dlg->MsgDlg()->ShownCount(), shown) << "nothing shown before the recorder's answer";
      ASSERT_TRUE(PumpUntil([&] { return dlg->MsgDlg()->ShownCount() > shown; }));
      EXPECT_EQ(dlg->MsgDlg()->LastText(), QString::fromUtf8(refuse ? c.refused : c.accepted));
      EXPECT_EQ(refuse, c.held(sim->State()) == before) << "the recorder made the change only when it accepted";
      EXPECT_TRUE(PumpUntil([&] { return c.shown(page) == c.held(sim->State()); }))
          << "the page shows " << c.shown(page) << ", the recorder holds " << c.held(sim->State());
      PumpMessages(100);
      EXPECT_EQ(dlg->MsgDlg()->ShownCount(), shown + 1) << "one verdict, one text";
    }
  }
}

TEST_F(RecorderVerdictTest, AnAnswerThatNeverComesIsReportedAfter15Seconds) {
  for (const VerdictCase& c : Cases()) {
    SCOPED_TRACE(c.tree);
    ASSERT_NO_FATAL_FAILURE(OpenCase(c, [&](CNvrSim& s) {
      NvrFault lost;
      lost.drop = true;
      s.SetFault(c.setCommand, lost);
    }));
    ASSERT_TRUE(ReadDone(c));
    const int shown = dlg->MsgDlg()->ShownCount();
    c.change(page);
    ASSERT_TRUE(PumpUntil([&] { return Requests(c.setCommand) > 0; }));
    for (int second = 1; second <= 16; ++second) {
      time.Advance(1000);
      dlg->FireTimer(CTessarDlg::ID_TIMER_CFG_TIMEOUT);
      PumpMessages(0);
      EXPECT_EQ(dlg->MsgDlg()->ShownCount(), shown + (second < 15 ? 0 : 1)) << second;
    }
    EXPECT_EQ(dlg->MsgDlg()->LastText(),
              g_arrConfigPage[c.index].strName + QStringLiteral("未收到设备应答，设置结果未知！"));
    // This recorder made the change and lost only its answer: the page shows it.
    EXPECT_TRUE(PumpUntil([&] { return c.shown(page) == c.held(sim->State()); }))
        << "the page shows " << c.shown(page) << ", the recorder holds " << c.held(sim->State());
    // The next change is sent and its verdict shown: nothing waits for the lost one.
    sim->ClearFaults();
    const int sent = Requests(c.setCommand), before = dlg->MsgDlg()->ShownCount();
    c.change(page);
    EXPECT_TRUE(PumpUntil([&] { return Requests(c.setCommand) > sent; })) << "the change after the loss is sent";
    EXPECT_TRUE(PumpUntil([&] { return dlg->MsgDlg()->ShownCount() > before; }));
    EXPECT_EQ(dlg->MsgDlg()->LastText(), QString::fromUtf8(c.accepted));
  }
}

// The read answer is slow: until it comes the page sends nothing and shows
// no built-in value as the recorder's; once it is in, it shows the recorder's.
TEST_F(RecorderVerdictTest, BeforeALateReadAnswerNothingIsSentNorShownAsTheRecorders) {
  for (const VerdictCase& c : Cases()) {
    SCOPED_TRACE(c.tree);
    ASSERT_NO_FATAL_FAILURE(OpenCase(c, [&](CNvrSim& s) {
      NvrFault slow;
      slow.delayMs = 400;
      s.SetFault(c.readCommand, slow);
    }));
    ASSERT_TRUE(PumpUntil([&] { return Requests(c.readCommand) > 0; }));
    if (c.index == kPageRecord) {
      auto* grid = static_cast<CRecordSettingConfigDlg*>(page)->Grid();
      EXPECT_EQ(grid->CellColour(3, 10), QColor(Qt::white)) << "an unread cell claims no recording";
    }
    if (c.readCommand == kGetPolicy) {
      EXPECT_FALSE(static_cast<CStorageDevConfigDlg*>(page)->Policy()->isEnabled()) << "no choice before the read";
    }
    c.change(page);
    PumpMessages(50);
    EXPECT_EQ(Requests(c.setCommand), 0) << "nothing sent before the read";
    ASSERT_TRUE(ReadDone(c)) << "the late answer shows the recorder's setting: " << c.shown(page);
    PumpMessages(100);
    EXPECT_EQ(Requests(c.setCommand), 0);
  }
}

}  // namespace

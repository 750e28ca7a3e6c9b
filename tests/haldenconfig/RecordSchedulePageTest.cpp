// The record schedule page: the grid loaded from the recorder, painted with
// the mouse and written to sixteen channels of nvrsim, byte for byte; and
// the page's rules around refusals, short schedules, the copy boxes and the
// host's narrow layout, against the SDK's recording fake.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include "haldenconfig/CColorListCtrl.h"
#include "haldenconfig/CRecordSettingConfigDlg.h"
#include "haldenconfig/CResMsgDlg.h"
#include "haldenconfig/CTessarDlg.h"
#include "haldenconfig/HaldenConfig.h"
#include "sdk/dravik/FakeDravik.h"
#include "tests/haldenconfig/HaldenTestSupport.h"

using namespace halden;
using namespace halden_test;

namespace {

// Plays the operator's mouse on the schedule page and compares the painted grid with the request
// texts and message boxes that follow. One fixture logs in to a simulated recorder and covers
// whole round trips; the other hands answers to the SDK's fake one at a time, so that odd texts
// and the moment of each verdict are under the test's control. A schedule is one character per
// half hour, 48 for each of seven rows starting at Sunday. The grid has to be filled by a read
// answer before Apply sends anything, so the tests load a schedule first and then paint or tick
// boxes.
constexpr int kSetRecord = 3601, kGetRecord = 3600;

// ChannelNum stays "1" because each channel travels in a request of its own. The ID counts from
// zero while the channel list counts from one, so channel 0 here is the entry shown as "1".
std::string RequestFor(int channel, const std::string& schedule) {
  return "<RecordConfig>\r\nChannelNum=\"1\"\r\n<ChannelDetail\r\nID=\"" + std::to_string(channel) +
         "\"\r\nSchedule=\"" + schedule + "\"\r\n/>\r\n</RecordConfig>";
}

QPoint CellCentre(CColorListCtrl* grid, int row, int col) {
  return grid->visualRect(grid->model()->index(row, col)).center();
}

// Drags the mouse over the grid from one cell to another.
void Paint(CColorListCtrl* grid, int row0, int col0, int row1, int col1) {
  // The cell rectangles are in viewport coordinates, so the events go to the viewport and not to
  // the grid widget around it.
  QWidget* view = grid->viewport();
  QTest::mousePress(view, Qt::LeftButton, {}, CellCentre(grid, row0, col0));
  // One jump to the far corner, with no moves between: the grid has to fill the rectangle from the
  // pressed cell, not just the cells the pointer crossed.
  QTest::mouseMove(view, CellCentre(grid, row1, col1));
  QTest::mouseRelease(view, Qt::LeftButton, {}, CellCentre(grid, row1, col1));
}

void SelectPage(CTessarDlg& dlg) { SelectPageLeaf(dlg, QStringLiteral("录像计划")); }

// Members are destroyed in reverse order, so the dialog goes before the host window it was created
// in and the recorder it is logged in to.
class RecordPageRecorderTest : public ::testing::Test {
 protected:
  // An ASSERT in here returns only from this helper. Callers wrap it in ASSERT_NO_FATAL_FAILURE,
  // or the test would go on with a null page.
  void Open(int channels) {
    sim = StartRecorder(channels);
    ASSERT_TRUE(sim);
    host = MakeHostWindow();
    ASSERT_GT(LogIn(dlg, "127.0.0.1", sim->Port(), kUser, kPassword), 0);
    ASSERT_TRUE(dlg.Create(host.get()));
    dlg.ShowInRect(host.get(), HaldenRect{0, 0, 0, 0});
    // The channel list comes from the recorder's channel count.
    ASSERT_TRUE(PumpUntil([&] { return dlg.DevInfoCount() == static_cast<size_t>(channels) + 1; }));
    page = dynamic_cast<CRecordSettingConfigDlg*>(dlg.Page(kPageRecord));
    ASSERT_TRUE(page);
  }
  // Builds a fresh list in the order of the recorder's request log on each call, so it can be
  // polled inside PumpUntil.
  std::vector<std::string> SetTexts() {
    std::vector<std::string> out;
    for (const NvrRequest& r : sim->Requests())
      if (r.type == dravik::kSet && r.command == kSetRecord) out.push_back(r.text);
    return out;
  }

  ManualTime time;
  std::unique_ptr<CNvrSim> sim;
  std::unique_ptr<QWidget> host;
  CTessarDlg dlg;
  CRecordSettingConfigDlg* page = nullptr;
};

TEST_F(RecordPageRecorderTest, PaintedWeekGoesToAllSixteenChannels) {
  ASSERT_NO_FATAL_FAILURE(Open(16));
  SelectPage(dlg);
  const std::string loaded = sim->State().schedules[0];
  // The expected text is made by changing characters of the loaded one, so painting waits until
  // the grid shows the recorder's schedule.
  ASSERT_TRUE(PumpUntil([&] { return page->ScheduleText() == loaded; }));
  EXPECT_EQ(page->ChannelList()->count(), 16);
  EXPECT_EQ(page->ChannelList()->currentText(), QStringLiteral("1"));
  EXPECT_TRUE(page->CopyBox(0)->isChecked());
  // isVisibleTo asks whether the box would show if the page did, so the result doesn't depend on
  // the state of the windows around it.
  for (int k = 0; k < 48; ++k) EXPECT_EQ(page->CopyBox(k)->isVisibleTo(page), k < 16) << k;
  EXPECT_FALSE(page->findChild<QRadioButton*>(QStringLiteral("2186"))->isVisibleTo(page));

  // Timed recording on Monday and Tuesday 00:00-05:00, then the same week
  // for every channel.
  QTest::mouseClick(page->findChild<QRadioButton*>(QStringLiteral("2184")), Qt::LeftButton);
  Paint(page->Grid(), 1, 1, 2, 10);
  std::string expected = loaded;
  // Column 1 is the first half hour, hence col - 1. Monday 00:00 is 1 * 48 + 0 = 48, and the last
  // painted cell, row 2 column 10, is 2 * 48 + 9 = 105.
  for (int row = 1; row <= 2; ++row)
    for (int col = 1; col <= 10; ++col) expected[row * 48 + col - 1] = '1';
  ASSERT_EQ(page->ScheduleText(), expected);
  // An eraser click clears one cell again.
  QTest::mouseClick(page->findChild<QRadioButton*>(QStringLiteral("2182")), Qt::LeftButton);
  // Start and end are the same cell, so the drag shrinks to a click. It hits the corner of the
  // painted block, and the other nineteen cells must keep their state.
  Paint(page->Grid(), 2, 10, 2, 10);
  expected[2 * 48 + 9] = '0';
  ASSERT_EQ(page->ScheduleText(), expected);

  QTest::mouseClick(page->AllChannels(), Qt::LeftButton);
  for (int k = 0; k < 16; ++k) EXPECT_TRUE(page->CopyBox(k)->isChecked()) << k;
  // Box 16 belongs to a seventeenth channel, which this recorder lacks, so ticking all must pass
  // it by.
  EXPECT_FALSE(page->CopyBox(16)->isChecked());
  SaveShot(page, "halden_record_schedule");
  const int before = dlg.MsgDlg()->ShownCount();
  QTest::mouseClick(page->ApplyButton(), Qt::LeftButton);
  EXPECT_EQ(dlg.MsgDlg()->ShownCount(), before) << "no success before the recorder's word";
  // ManualTime keeps a list of the requested sleeps. Sixteen entries of 50 mean the last channel
  // is followed by a pause as well.
  EXPECT_EQ(std::count(time.Sleeps().begin(), time.Sleeps().end(), 50), 16) << "a pause after each channel";
  ASSERT_TRUE(PumpUntil([&] { return dlg.MsgDlg()->LastText() == QStringLiteral("录像计划设置成功！"); }));
  EXPECT_EQ(dlg.MsgDlg()->ShownCount(), before + 1) << "one success for the sixteen verdicts";

  ASSERT_TRUE(PumpUntil([&] { return SetTexts().size() == 16; }));
  const std::vector<std::string> texts = SetTexts();
  // Comparing by position checks the order too: the k-th request must carry channel k.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(texts[k], RequestFor(k, expected)) << k;
  ASSERT_TRUE(PumpUntil([&] {
    // One copy per poll keeps begin() and end() in the same vector.
    const NvrState s = sim->State();
    return std::all_of(s.schedules.begin(), s.schedules.end(), [&](const std::string& x) { return x == expected; });
  })) << "nvrsim keeps sixteen identical schedules";
  const int shown = dlg.MsgDlg()->ShownCount();
  // The recorder's sixteen answers add no message of their own.
  dlg.Tree()->setCurrentItem(
      dlg.Tree()->findItems(QStringLiteral("系统信息"), Qt::MatchExactly | Qt::MatchRecursive)[0]);
  // Waiting for another page's answer gives a leftover record verdict time to show up before the
  // count is compared.
  ASSERT_TRUE(PumpUntil([&] { return dlg.Page(kPageSystemInfo)->AppliedCount() > 0; }));
  EXPECT_EQ(dlg.MsgDlg()->ShownCount(), shown);
}

TEST_F(RecordPageRecorderTest, RecordersRefusalAndAnUnloadedGridAreReported) {
  ASSERT_NO_FATAL_FAILURE(Open(4));
  NvrFault drop;
  drop.drop = true;
  sim->SetFault(kGetRecord, drop);
  SelectPage(dlg);
  // The read has reached the recorder and only its answer is lost, so the grid is empty for the
  // reason this test wants.
  ASSERT_TRUE(PumpUntil([&] { return CountRequests(*sim, dravik::kGet, kGetRecord) == 1; }));
  QTest::mouseClick(page->ApplyButton(), Qt::LeftButton);
  EXPECT_EQ(dlg.MsgDlg()->LastText(), QStringLiteral("录像计划尚未读取，无法设置！"))
      << "cells without a state are never sent";
  EXPECT_TRUE(SetTexts().empty());

  // The drop fault would swallow the second read as well, so it is cleared before the page asks
  // again.
  sim->ClearFaults();
  NvrFault refuse;
  refuse.refuse = true;
  sim->SetFault(kSetRecord, refuse);
  dlg.RequestPageConfig(kPageRecord);
  // The text is empty as long as the cells have no state, so any text at all means the read has
  // arrived.
  ASSERT_TRUE(PumpUntil([&] { return !page->ScheduleText().empty(); }));
  const std::string held = sim->State().schedules[0];
  QTest::mouseClick(page->findChild<QRadioButton*>(QStringLiteral("2184")), Qt::LeftButton);
  Paint(page->Grid(), 0, 1, 0, 4);
  // Without a real difference from the recorder's schedule, the final comparison with the held
  // text would pass even if the page never read it again.
  ASSERT_NE(page->ScheduleText(), held);
  const int before = dlg.MsgDlg()->ShownCount();
  QTest::mouseClick(page->ApplyButton(), Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return dlg.MsgDlg()->ShownCount() > before; }));
  EXPECT_EQ(dlg.MsgDlg()->LastText(), QStringLiteral("录像计划设置失败！")) << "no success before the verdict";
  EXPECT_EQ(SetTexts().size(), 1u);
  // The page reads the recorder's schedule again: it shows what the recorder kept.
  ASSERT_TRUE(PumpUntil([&] { return page->ScheduleText() == held; }));
  EXPECT_EQ(sim->State().schedules[0], held);
}

// The page's rules against the SDK's fake, with answers delivered by hand.
class RecordPageRulesTest : public ::testing::Test, public FakeSession {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Open());
    // The status text "4" sets the channel count, which is why eight ticked boxes later give four
    // requests.
    ASSERT_TRUE(fake.DeliverStatus(handle, 50, "4"));
    PumpMessages(0);
    page = dynamic_cast<CRecordSettingConfigDlg*>(dlg->Page(kPageRecord));
    ASSERT_TRUE(page);
    SelectPage(*dlg);
  }
  void Answer(const std::string& text) {
    ASSERT_TRUE(fake.DeliverAnswer(handle, kGetRecord, text));
    PumpMessages(0);
  }
  static std::string Detail(int id, const std::string& schedule) {
    return "<ChannelDetail ID=\"" + std::to_string(id) + "\" Schedule=\"" + schedule + "\"/>";
  }
  // Takes every SetConfig call whatever its command, so callers check the command themselves. The
  // calls are copied and outlast ClearCalls.
  std::vector<FakeDravik::Call> Sets() {
    std::vector<FakeDravik::Call> out;
    for (const auto& c : fake.Calls())
      if (c.name == "SetConfig") out.push_back(c);
    return out;
  }
  void Choose(int index) {
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is
    // emitted by hand to make the page react.
    page->ChannelList()->setCurrentIndex(index);
    emit page->ChannelList()->activated(index);
  }

  ManualTime time;
  CRecordSettingConfigDlg* page = nullptr;
};

TEST_F(RecordPageRulesTest, ShortSchedulesKeepRowsAndLaterAnswersOverwriteByPosition) {
  // 336 is 7 * 48, a full week. The two texts differ in every position, so a mix of both channels
  // can't go unnoticed.
  const std::string a(336, '1'), b(336, '2');
  Answer("<RecordConfig>" + Detail(0, a) + Detail(1, b) + Detail(2, a) + "</RecordConfig>");
  EXPECT_EQ(page->ScheduleText(), a);
  Choose(1);
  EXPECT_EQ(page->ScheduleText(), b);
  EXPECT_FALSE(page->CopyBox(0)->isChecked()) << "the check mark moves with the channel";
  EXPECT_TRUE(page->CopyBox(1)->isChecked());

  // A Sunday-only schedule changes Sunday; the rest stays as shown.
  Answer("<RecordConfig>" + Detail(1, std::string(48, '0')) + "<Skipped><x/></Skipped>" + "</RecordConfig>");
  // The 48 new characters replace row 0 and the other 288 come from the text shown before. The
  // Skipped element has a child and counts for nothing.
  EXPECT_EQ(page->ScheduleText(), std::string(48, '0') + std::string(288, '2'));
  ASSERT_EQ(page->Schedules().size(), 3u) << "fewer channels keep the older records";
  // Slot 0 held channel 0, but the first detail of the shorter answer has ID 1 and is written
  // there. A record's slot therefore says nothing about its channel; its ID does.
  EXPECT_EQ(page->Schedules().at(0).ID, 1) << "overwritten by position";
  EXPECT_EQ(page->Schedules().at(2).ID, 2);

  // An over-long value is cut in the record.
  Answer("<RecordConfig>" + Detail(3, std::string(500, '1')) + "</RecordConfig>");
  // The record keeps 399 of the 500 characters, still more than the 336 of a full week.
  EXPECT_EQ(page->Schedules().at(0).Schedule.size(), 399u);

  // Not an answer, nor one with children, changes the grid.
  const std::string shown = page->ScheduleText();
  // The root is never closed. Channel 1 is the one on show and holds no '1', so accepting this
  // text would change the grid.
  Answer("<RecordConfig>" + Detail(1, a));
  Answer("no xml at all");
  EXPECT_EQ(page->ScheduleText(), shown);
}

TEST_F(RecordPageRulesTest, ApplyWalksOnlyExistingChannelsAndStopsAtARefusedSend) {
  Answer("<RecordConfig>" + Detail(0, std::string(336, '1')) + "</RecordConfig>");
  for (int k = 0; k < 8; ++k) page->CopyBox(k)->setChecked(true);
  EXPECT_TRUE(page->CopyBox(6)->isVisibleTo(page)) << "boxes 05-08 stay visible with four channels";
  QTest::mouseClick(page->ApplyButton(), Qt::LeftButton);
  std::vector<FakeDravik::Call> sets = Sets();
  ASSERT_EQ(sets.size(), 4u) << "boxes past the channel count are ignored";
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(sets[k].command, kSetRecord);
    EXPECT_EQ(sets[k].text, RequestFor(k, std::string(336, '1')));
  }
  // Success once every channel's verdict is in; a repeat adds nothing.
  const int before = dlg->MsgDlg()->ShownCount();
  // An empty answer counts as acceptance. The count is checked before each delivery, so three
  // verdicts out of four must still show nothing.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(dlg->MsgDlg()->ShownCount(), before) << k;
    ASSERT_TRUE(fake.DeliverAnswer(handle, kSetRecord, ""));
    PumpMessages(0);
  }
  EXPECT_EQ(dlg->MsgDlg()->LastText(), QStringLiteral("录像计划设置成功！"));
  ASSERT_TRUE(fake.DeliverAnswer(handle, kSetRecord, ""));
  PumpMessages(0);
  EXPECT_EQ(dlg->MsgDlg()->ShownCount(), before + 1);

  fake.ClearCalls();
  // Here the send itself fails, unlike a refusal by the recorder, so the message is there right
  // after the click without pumping.
  fake.SetResult("SetConfig", -1);
  QTest::mouseClick(page->ApplyButton(), Qt::LeftButton);
  EXPECT_EQ(Sets().size(), 1u) << "the first refusal ends the loop";
  EXPECT_EQ(dlg->MsgDlg()->LastText(), QStringLiteral("设置失败！"));

  fake.ClearCalls();
  for (int k = 0; k < 8; ++k) page->CopyBox(k)->setChecked(false);
  const int shown = dlg->MsgDlg()->ShownCount();
  QTest::mouseClick(page->ApplyButton(), Qt::LeftButton);
  EXPECT_TRUE(Sets().empty());
  EXPECT_EQ(dlg->MsgDlg()->ShownCount(), shown) << "nothing ticked: nothing sent, nothing shown";
}

TEST_F(RecordPageRulesTest, HostsNarrowLayoutMovesTheGridByAHundredPixels) {
  const int start = page->Grid()->width();
  page->NarrowWindow(1);
  page->NarrowWindow(1);
  // Each 1 takes 100 pixels and a 0 gives 100 back: start - 200 + 100 = start - 100. The 0 after
  // it finds no narrowing flagged and changes nothing.
  page->NarrowWindow(0);
  EXPECT_EQ(page->Grid()->width(), start - 100);
  page->NarrowWindow(0);
  EXPECT_EQ(page->Grid()->width(), start - 100) << "no flag: no change";
  // Ten more steps ask for 1000 pixels, more than the grid has left, so the width has to stop at
  // zero.
  for (int i = 0; i < 10; ++i) page->NarrowWindow(1);
  EXPECT_EQ(page->Grid()->width(), 0) << "never below zero";
}

}  // namespace

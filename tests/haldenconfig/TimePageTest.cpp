// The time page: read from the recorder, the exact text Apply sends and the
// recorder's clock, zone and summer-time rule changed by it; how answers
// map onto the controls, the out-of-range values and the summer-time
// controls that follow the check box.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "haldenconfig/CTimeConfigDlg.h"
#include "tests/haldenconfig/PageTestFixture.h"

using namespace halden;
using namespace halden_test;

namespace {

// The controls that follow the summer-time check box 2063. Of these, 2170, 2174, 2177 and 2301
// show the start of summer time, 2181, 2183 and 2302 belong to its end, and 2191 and 2193 hold the
// direction and the minutes of the offset.
constexpr int kSummerIds[] = {2170, 2174, 2177, 2181, 2183, 2185, 2301, 2302, 2191, 2193};

// Runs the page against the simulated recorder, so a test can check both the text that was sent
// and the state the recorder has afterwards.
class TimePageTest : public RecorderPageTest<CTimeConfigDlg> {
 protected:
  // Finds a control by its number, which the page uses as the object name. The result is null when
  // the number is missing or the control is not a W.
  template <typename W>
  W* Control(int id) {
    return page->findChild<W*>(QString::number(id));
  }
  QString ApplyAndWait() {
    // The count is taken before the click, so that a message from an earlier Apply is not mistaken
    // for the answer to this one.
    const int shown = dlg->MsgDlg()->ShownCount();
    QTest::mouseClick(Control<QPushButton>(CTimeConfigDlg::kApplyId), Qt::LeftButton);
    return WaitMessage(shown);
  }
};

TEST_F(TimePageTest, ReadsTheRecorderAndApplySetsItsClockZoneAndRule) {
  // The state is set before the page reads it. A week time is month:week:weekday:hour:minute, so
  // "03:05:07:02:00" must show as March, last week, Sunday, 02:00, and "10:01:01:03:30" as October
  // at 03:30.
  Open(kPageTime, QStringLiteral("时间设置"), [](NvrState& s) {
    s.ntpEnable = 1;
    s.timezone = 13;
    s.format = 2;
    s.dstEnable = 1;
    s.dstOffset = "-30";
    s.dstStart = "03:05:07:02:00";
    s.dstEnd = "10:01:01:03:30";
  });
  EXPECT_EQ(Control<QComboBox>(2060)->currentText(), QStringLiteral("启用"));
  EXPECT_EQ(Control<QComboBox>(2061)->currentText(), QStringLiteral("(GMT+08:00)北京,吉隆坡,新加坡"));
  // 34 entries make 0 to 33 the valid zone indexes; the range cases in TimeAnswerTest build on
  // that.
  EXPECT_EQ(Control<QComboBox>(2061)->count(), 34);
  EXPECT_EQ(Control<QComboBox>(2018)->currentText(), QStringLiteral("MM-DD-YYYY W hh:mm:ss"));
  EXPECT_TRUE(Control<QCheckBox>(2063)->isChecked());
  // The sign of the offset goes into this list and the edit shows the bare number: "-30" becomes
  // the "ahead" entry and 30.
  EXPECT_EQ(Control<QComboBox>(2191)->currentText(), QStringLiteral("提前"));
  EXPECT_EQ(Control<QLineEdit>(2193)->text(), QStringLiteral("30"));
  EXPECT_EQ(Control<QComboBox>(2170)->currentText(), QStringLiteral("三月"));
  EXPECT_EQ(Control<QComboBox>(2174)->currentText(), QStringLiteral("最末个"));
  EXPECT_EQ(Control<QComboBox>(2177)->currentText(), QStringLiteral("星期日"));
  EXPECT_EQ(Control<QDateTimeEdit>(2301)->text(), QStringLiteral("02:00"));
  EXPECT_EQ(Control<QComboBox>(2181)->currentText(), QStringLiteral("十月"));
  EXPECT_EQ(Control<QDateTimeEdit>(2302)->text(), QStringLiteral("03:30"));
  for (int id : kSummerIds) EXPECT_TRUE(page->findChild<QWidget*>(QString::number(id))->isEnabled()) << id;
  SaveShot(page, "halden_time_page");

  // The sent time can be compared to the second because the test's clock is not advanced between
  // this line and the click.
  Control<QDateTimeEdit>(2028)->setDateTime(QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5)));
  Control<QComboBox>(2061)->setCurrentIndex(0);
  Control<QComboBox>(2060)->setCurrentIndex(0);
  EXPECT_EQ(ApplyAndWait(), QStringLiteral("时间设置设置成功！"));
  ASSERT_EQ(SetTexts(2525).size(), 1u);
  // The whole text is compared, so the order of the attributes and the line ends count as well.
  // Format and the summer-time rule were not touched and must travel back as they were read.
  EXPECT_EQ(SetTexts(2525)[0],
            "<TimeConfig\r\nEnable=\"0\"\r\nTimezone=\"0\"\r\nFormat=\"2\"\r\nTime=\"2030-01-02 03:04:05\"\r\n>\r\n"
            "<SummerTime\r\nEnable=\"1\"\r\nOffSet=\"-30\"\r\nWeekStartTime=\"03:05:07:02:00\"\r\n"
            "WeekEndTime=\"10:01:01:03:30\"\r\n/>\r\n</TimeConfig>");
  const NvrState state = sim->State();
  EXPECT_EQ(state.timezone, 0);
  EXPECT_EQ(state.ntpEnable, 0);
  EXPECT_EQ(state.dstOffset, "-30");
  EXPECT_GT(state.clockOffset, 0) << "the recorder's clock now runs in 2030";

  // Unchecked: the ten controls grey out but still travel, with Enable 0.
  QTest::mouseClick(Control<QCheckBox>(2063), Qt::LeftButton, {}, QPoint(8, 11));
  for (int id : kSummerIds) EXPECT_FALSE(page->findChild<QWidget*>(QString::number(id))->isEnabled()) << id;
  EXPECT_EQ(ApplyAndWait(), QStringLiteral("时间设置设置成功！"));
  EXPECT_NE(SetTexts(2525).back().find(
                "<SummerTime\r\nEnable=\"0\"\r\nOffSet=\"-30\"\r\nWeekStartTime=\"03:05:07:02:00\""),
            std::string::npos);
  EXPECT_EQ(sim->State().dstEnable, 0);

  // The minutes as typed: an empty edit with 提前 sends "-", which the
  // recorder refuses; a quote is escaped, and refused too.
  for (const QString& typed : {QString(), QStringLiteral("1\"")}) {
    // The check box is still off here, so this edit is disabled. setText reaches it all the same,
    // where typed keys would not.
    Control<QLineEdit>(2193)->setText(typed);
    EXPECT_EQ(ApplyAndWait(), QStringLiteral("时间设置设置失败！"));
  }
  // Sets 0 and 1 came from the two successful Applies above, so 2 is the empty edit and 3 the one
  // with the quote.
  EXPECT_NE(SetTexts(2525)[2].find("OffSet=\"-\""), std::string::npos);
  EXPECT_NE(SetTexts(2525)[3].find("OffSet=\"-1&quot;\""), std::string::npos);
  EXPECT_EQ(sim->State().dstOffset, "-30");
}

// The clock shown runs on while the page is open: Apply sets the recorder to
// the time of the Apply, from the value read or the one the operator typed.
TEST_F(TimePageTest, ApplySendsTheTimeOfTheApplyNotOfTheRead) {
  Open(kPageTime, QStringLiteral("时间设置"));
  auto* clock = Control<QDateTimeEdit>(CTimeConfigDlg::kTimeId);
  const QDateTime read = clock->dateTime();
  time.Advance(25000);  // the page stays open for 25 s
  EXPECT_EQ(ApplyAndWait(), QStringLiteral("时间设置设置成功！"));
  ASSERT_EQ(SetTexts(2525).size(), 1u);
  // 25 s are added to the value the page first showed. The text stops before the closing quote, so
  // the search covers the name and the full time but nothing after it.
  const std::string sent = "Time=\"" + read.addSecs(25).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
  EXPECT_NE(SetTexts(2525)[0].find(sent), std::string::npos) << SetTexts(2525)[0];

  // A typed time starts a new count: 07:08:09 plus the 3 s that pass until Apply gives 07:08:12.
  // The 25 s from before must not be added again.
  clock->setDateTime(QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9)));
  time.Advance(3000);
  ApplyAndWait();
  ASSERT_EQ(SetTexts(2525).size(), 2u);
  EXPECT_NE(SetTexts(2525)[1].find("Time=\"2031-05-06 07:08:12\""), std::string::npos) << SetTexts(2525)[1];
}

// Feeds the page hand-written answers through the fake SDK, for values that are out of range or
// malformed.
class TimeAnswerTest : public FakeRecorderPageTest<CTimeConfigDlg> {
 protected:
  void SetUp() override { Open(kPageTime, QStringLiteral("时间设置")); }
  // Wraps the attributes in a TimeConfig that has no Time, Timezone or Format of its own, so a
  // test states just the summer-time part.
  void AnswerSummer(const std::string& attributes) {
    Answer(2505, "<TimeConfig Enable=\"0\"><SummerTime " + attributes + "/></TimeConfig>");
  }
  QString Minutes() { return Control<QLineEdit>(2193)->text(); }
  int Adjust() { return Control<QComboBox>(2191)->currentIndex(); }
};

// A positive offset selects entry 0 and is sent without a sign. Zero and negative ones select
// entry 1, and Apply puts "-" before the number in the edit, which is how "0" comes back as "-0".
TEST_F(TimeAnswerTest, OffsetSignGoesToTheAdjustListAndBackIntoTheText) {
  struct Case {
    const char* offset;
    int adjust;  // 0 延后, 1 提前
    const char* shown;
    const char* sent;
  };
  // Text that is no number counts as 0. A number below the 64-bit range stops at its lowest value,
  // -9223372036854775808, whose amount without the sign is one more than a signed 64-bit integer
  // can hold and must still be shown in full.
  const Case cases[] = {
      {"0", 1, "0", "-0"},
      {"-30", 1, "30", "-30"},
      {"45", 0, "45", "45"},
      {"x", 1, "0", "-0"},
      {"-2147483648", 1, "2147483648", "-2147483648"},
      {"-9223372036854775808", 1, "9223372036854775808", "-9223372036854775808"},
      {"-99999999999999999999999", 1, "9223372036854775808", "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    dlg->RequestPageConfig(kPageTime);  // the answer rule: the get answers the last request
    AnswerSummer(std::string("Enable=\"1\" OffSet=\"") + c.offset + "\"");
    EXPECT_EQ(Adjust(), c.adjust) << c.offset;
    EXPECT_EQ(Minutes().toStdString(), c.shown) << c.offset;
    page->OnApply();
    ASSERT_FALSE(SetTexts().empty());
    // Both quotes are part of the search, so the value has to match as a whole.
    EXPECT_NE(SetTexts().back().find(std::string("OffSet=\"") + c.sent + "\""), std::string::npos) << c.offset;
  }
}

TEST_F(TimeAnswerTest, WeekTimesClockAndListsTakeOnlyWhatIsInRange) {
  // Sets the known time that each rejected text below must leave in place.
  Answer(2505, "<TimeConfig Time=\"2026-05-06 07:08:09\"/>");
  EXPECT_EQ(Control<QDateTimeEdit>(2028)->text(), QStringLiteral("2026-05-06 07:08:09"));
  // Kept: no colon, out of range, not a date, too few fields.
  for (const char* bad :
       {"2027-01-01", "1899-01-01 00:00:00", "2027-13-01 00:00:00", "2027-02-30 00:00:00", "2027-01-01 24:00:00",
        "2027-01-01 00:60:00", "2027-01-01 00:00", "99999999999999999999-1-1 1:1:1"}) {
    Answer(2505, std::string("<TimeConfig Time=\"") + bad + "\"/>");
    EXPECT_EQ(Control<QDateTimeEdit>(2028)->text(), QStringLiteral("2026-05-06 07:08:09")) << bad;
  }

  // Numbers without leading zeros are accepted, and week 0 shows as the first week, just as
  // weekday 7 shows as Sunday.
  AnswerSummer("WeekStartTime=\"3:0:7:2:0\"");
  EXPECT_EQ(Control<QComboBox>(2170)->currentText(), QStringLiteral("三月"));
  EXPECT_EQ(Control<QComboBox>(2174)->currentText(), QStringLiteral("第1个"));
  EXPECT_EQ(Control<QComboBox>(2177)->currentText(), QStringLiteral("星期日"));
  EXPECT_EQ(Control<QDateTimeEdit>(2301)->text(), QStringLiteral("02:00"));
  // An hour out of range keeps the picker; a month out of the list clears it.
  AnswerSummer("WeekStartTime=\"13:2:-5:25:10\" WeekEndTime=\"11:5:6:23:59\"");
  EXPECT_EQ(Control<QComboBox>(2170)->currentIndex(), -1);
  EXPECT_EQ(Control<QComboBox>(2174)->currentText(), QStringLiteral("第2个"));
  // A weekday below the range falls back to the first entry, unlike the month above, which leaves
  // its list without a selection.
  EXPECT_EQ(Control<QComboBox>(2177)->currentIndex(), 0);
  // Hour 25 is refused, so the picker still shows 02:00 from the answer before.
  EXPECT_EQ(Control<QDateTimeEdit>(2301)->text(), QStringLiteral("02:00"));
  EXPECT_EQ(Control<QDateTimeEdit>(2302)->text(), QStringLiteral("23:59"));
  EXPECT_EQ(Control<QComboBox>(2183)->currentText(), QStringLiteral("最末个"));

  // Network time only for exactly "1"; indexes out of the lists clear them.
  struct Case {
    const char* text;
    int ntp, zone, format;
  };
  // The first two cases sit on the edge of the zone list: 33 is its last entry and 34 the first
  // number past it, which gives -1. "01" and "true" do not switch network time on.
  for (const Case& c : {Case{"Enable=\"1\" Timezone=\"33\" Format=\"3\"", 1, 33, 3},
                        Case{"Enable=\"01\" Timezone=\"34\" Format=\"-1\"", 0, -1, -1},
                        Case{"Enable=\"true\" Timezone=\"20\" Format=\"0\"", 0, 20, 0}}) {
    Answer(2505, std::string("<TimeConfig ") + c.text + "/>");
    EXPECT_EQ(Control<QComboBox>(2060)->currentIndex(), c.ntp) << c.text;
    EXPECT_EQ(Control<QComboBox>(2061)->currentIndex(), c.zone) << c.text;
    EXPECT_EQ(Control<QComboBox>(2018)->currentIndex(), c.format) << c.text;
  }
  // The list is not sorted by offset: entry 20 is GMT-12:00, while entry 13 in the first test is
  // GMT+08:00.
  EXPECT_EQ(Control<QComboBox>(2061)->currentText(), QStringLiteral("(GMT-12:00)日界线西,埃尼威托克岛"));
}

TEST_F(TimeAnswerTest, SummerEnableFromTheAnswerSetsTheBoxAndTheTenControls) {
  // Before an answer has come the box is off, and the ten controls have to start out disabled to
  // agree with it.
  for (int id : kSummerIds) EXPECT_FALSE(page->findChild<QWidget*>(QString::number(id))->isEnabled()) << id;
  // Summer time is read more loosely than network time: "2" ticks the box here, while the network
  // time list takes nothing but "1".
  AnswerSummer("Enable=\"2\"");
  EXPECT_TRUE(Control<QCheckBox>(2063)->isChecked());
  for (int id : kSummerIds) EXPECT_TRUE(page->findChild<QWidget*>(QString::number(id))->isEnabled()) << id;
  AnswerSummer("Enable=\"0\"");
  EXPECT_FALSE(Control<QCheckBox>(2063)->isChecked());
  for (int id : kSummerIds) EXPECT_FALSE(page->findChild<QWidget*>(QString::number(id))->isEnabled()) << id;
  EXPECT_TRUE(SetTexts().empty()) << "answers send nothing";
}

}  // namespace

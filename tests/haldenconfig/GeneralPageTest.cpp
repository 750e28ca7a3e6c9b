// The general page: read from the recorder, the exact text Apply sends, the
// recorder taking it, the result messages and the paths that send nothing.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "haldenconfig/CGeneralConfigDlg.h"
#include "sys/TextCodec.h"
#include "tests/haldenconfig/PageTestFixture.h"
#include "tests/support/TestSupport.h"

using namespace halden;
using namespace halden_test;

namespace {

class GeneralPageTest : public RecorderPageTest<CGeneralConfigDlg> {
 protected:
  // Looks a control up by its numeric id, which is its object name in decimal: 2051 finds the
  // child named "2051". findChild gives null when no child has both that name and type W, and the
  // tests dereference the result unchecked, so id and widget type must match the page.
  template <typename W>
  W* Control(int id) {
    return page->findChild<W*>(QString::number(id));
  }
  // Clicks through Qt's mouse events, so the button's own wiring is exercised. The recorder's
  // answer comes later, which is why callers note ShownCount() before the click and then wait for
  // a message.
  void Apply() { QTest::mouseClick(Control<QPushButton>(CGeneralConfigDlg::kApplyId), Qt::LeftButton); }
};

TEST_F(GeneralPageTest, ReadsTheRecorderAndApplySendsTheExactTextTheRecorderTakes) {
  // Sets the recorder's state for the page to read. Language and transparency get different values
  // (1 and 2), so a swap of the two lists would show in the checks below.
  Open(kPageGeneral, QStringLiteral("常规设置"), [](NvrState& s) {
    s.language = "1";
    s.transparency = "2";
    s.devId = "8";
    s.resolution = "1280*1024";
    s.guideEnable = "0";
  });
  EXPECT_EQ(Control<QComboBox>(2043)->currentText(), QStringLiteral("繁體中文"));
  EXPECT_EQ(Control<QComboBox>(2047)->currentText(), QStringLiteral("透明"));
  EXPECT_EQ(Control<QLineEdit>(2051)->text(), QStringLiteral("8"));
  EXPECT_EQ(Control<QComboBox>(2054)->currentText(), QStringLiteral("1280*1024"));
  EXPECT_EQ(Control<QComboBox>(2020)->currentText(), QStringLiteral("禁用"));
  SaveShot(page, "halden_general_page");

  // Every list at index 0 and an empty device number.
  for (int id : {2043, 2047, 2054, 2020}) Control<QComboBox>(id)->setCurrentIndex(0);
  Control<QLineEdit>(2051)->clear();
  // Taken before the click as the baseline for WaitMessage, so the text compared is the answer to
  // this click and not an earlier message.
  int shown = dlg->MsgDlg()->ShownCount();
  Apply();
  EXPECT_EQ(WaitMessage(shown), QStringLiteral("常规设置设置成功！"));
  ASSERT_EQ(SetTexts(2520).size(), 1u) << "programmatic changes sent nothing, the click one text";
  // Compared byte for byte, including the CR LF between attributes and the bare LF before the
  // closing "/>". Language, transparency and guide travel as list indexes, the resolution as the
  // entry's text, and the empty device number stays as an empty attribute.
  EXPECT_EQ(SetTexts(2520)[0],
            "<GeneralConfig\r\nLanguage=\"0\"\r\nTransparency=\"0\"\r\nDevID=\"\"\r\nResolution=\"1024*768\"\r\n"
            "GuideEnable=\"0\"\n/>");
  NvrState state = sim->State();
  EXPECT_EQ(state.language, "0");
  EXPECT_EQ(state.resolution, "1024*768");
  EXPECT_EQ(state.devId, "");

  // A device number that would break the text or smuggle an attribute in
  // travels escaped and arrives as typed; a Chinese one as GBK bytes.
  for (const QString& typed : {QStringLiteral("1\" Language=\"2"), QStringLiteral("a<&>b"), QStringLiteral("一号")}) {
    Control<QLineEdit>(2051)->setText(typed);
    shown = dlg->MsgDlg()->ShownCount();
    Apply();
    EXPECT_EQ(WaitMessage(shown), QStringLiteral("常规设置设置成功！"));
    EXPECT_EQ(kavo::FromGbk(sim->State().devId), typed);
    // The first typed text carries Language="2" behind a quote; a language still at "0" shows that
    // the quote did not end the DevID attribute.
    EXPECT_EQ(sim->State().language, "0");
  }
  // D2 BB BA C5 is 一号 in GBK, the last text of the loop. Index 1 below is the loop's first text,
  // because index 0 holds the Apply before the loop.
  EXPECT_NE(SetTexts(2520).back().find("DevID=\"\xd2\xbb\xba\xc5\""), std::string::npos);
  EXPECT_NE(SetTexts(2520)[1].find("DevID=\"1&quot; Language=&quot;2\""), std::string::npos);

  // The recorder refuses a device number that is too long.
  Control<QLineEdit>(2051)->setText(QString(70, QChar('9')));
  shown = dlg->MsgDlg()->ShownCount();
  Apply();
  EXPECT_EQ(WaitMessage(shown), QStringLiteral("常规设置设置失败！"));
  // The refused text leaves the recorder with the last number it accepted.
  EXPECT_EQ(kavo::FromGbk(sim->State().devId), QStringLiteral("一号"));
}

class GeneralAnswerTest : public FakeRecorderPageTest<CGeneralConfigDlg> {
 protected:
  void SetUp() override { Open(kPageGeneral, QStringLiteral("常规设置")); }
  QComboBox* Combo(int id) { return Control<QComboBox>(id); }
  int SetCalls() { return static_cast<int>(SetTexts().size()); }
};

TEST_F(GeneralAnswerTest, ReadMappingAndAnswersThatChangeNothing) {
  struct Case {
    const char* language;
    int index;
  };
  // The match is on the exact text: "0" and "1" pick their own entries and everything else here
  // falls to entry 2, so "01" gives 2 and not 1.
  for (const Case& c : {Case{"0", 0}, Case{"1", 1}, Case{"2", 2}, Case{"5", 2}, Case{"01", 2}, Case{"", 2}}) {
    // The element's name plays no part in the reading, so the cases use arbitrary ones.
    Answer(2500, std::string("<Anything Language=\"") + c.language + "\" Transparency=\"" + c.language + "\"/>");
    EXPECT_EQ(Combo(2043)->currentIndex(), c.index) << c.language;
    EXPECT_EQ(Combo(2047)->currentIndex(), c.index) << c.language;
  }
  Answer(2500, "<G Resolution=\"1024*768\" GuideEnable=\"1\"/>");
  EXPECT_EQ(Combo(2054)->currentIndex(), 0);
  EXPECT_EQ(Combo(2020)->currentIndex(), 1);
  // Near misses: an "x" in place of "*" gives the second resolution, and "true" does not count as
  // the "1" that enables the guide.
  Answer(2500, "<G Resolution=\"1024x768\" GuideEnable=\"true\"/>");
  EXPECT_EQ(Combo(2054)->currentIndex(), 1);
  EXPECT_EQ(Combo(2020)->currentIndex(), 0);

  // Children, broken text or no element: the controls keep their state.
  Answer(2500, "<G Language=\"0\"/>");
  for (const std::string& bad : {std::string("<G Language=\"1\"><X/></G>"), std::string("<G Language=\"1\""),
                                 std::string("just text"), std::string()}) {
    // The first two texts carry Language="1", so an index that moved from 0 to 1 would reveal that
    // a rejected answer had been applied.
    Answer(2500, bad);
    EXPECT_EQ(Combo(2043)->currentIndex(), 0) << bad;
  }
}

TEST_F(GeneralAnswerTest, AGetAnswerAfterSwitchingPagesIsNotApplied) {
  Answer(2500, "<G Language=\"1\"/>");
  ASSERT_EQ(Combo(2043)->currentIndex(), 1);
  dlg->Tree()->setCurrentItem(
      dlg->Tree()->findItems(QStringLiteral("时间设置"), Qt::MatchExactly | Qt::MatchRecursive)[0]);
  // Had this late answer been applied, the list would have gone from 1 back to 0.
  Answer(2500, "<G Language=\"0\"/>");
  EXPECT_EQ(Combo(2043)->currentIndex(), 1);
}

TEST_F(GeneralAnswerTest, LoggedOutAndLocalRefusalSendNothingAndSay) {
  Answer(2500, "<G Language=\"0\"/>");
  // The SDK call itself now fails, so the message is there as soon as OnApply returns and no wait
  // is needed. It lacks the page name that a refusal by the recorder carries. The fake still
  // records the call, hence the count of 1.
  fake.SetResult("SetConfig", -1);
  page->OnApply();
  EXPECT_EQ(dlg->MsgDlg()->LastText(), QStringLiteral("设置失败！"));
  EXPECT_EQ(SetCalls(), 1);

  dlg->ResetSession();
  page->OnApply();
  EXPECT_EQ(dlg->MsgDlg()->LastText(), QStringLiteral("请先登录该设备"));
  EXPECT_EQ(SetCalls(), 1) << "logged out: nothing sent";
}

}  // namespace

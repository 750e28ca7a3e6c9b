/*
 * Exercises the message box CResMsgDlg together with the dialog service that can answer it in
 * place of a person. ShowMessage lays out the box and returns at once; an installed handler is
 * asked during the call, but its answer takes effect only when messages are pumped, hence the
 * PumpMessages calls before the results are checked. Kind 2 is a notice with OK alone, kind 9 a
 * confirmation whose OK runs the stop-all action, counted in stops. The handlers and the stop-all
 * action outlive a single box, so small guard classes and TearDown put them back.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "sys/DialogService.h"
#include "sys/DlgItems.h"
#include "sys/MsgTarget.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CResMsgDlg.h"
#include "ui/DlgHelpers.h"

namespace {

using kavo::MsgBoxAnswer;
using kavo::MsgBoxButtons;
using kavo::MsgBoxRequest;

// For a text of 200 x 16 the box is 200 + 70 wide and 16 + 96 high, and the buttons start at 16 +
// 25. A lone OK, 60 wide, sits at 270 / 2 - 30 = 105. OK and Cancel, 50 wide each with 10 between,
// span 80 to 190 and so are centred on 135 as well.
TEST(MsgBoxLayout, InformationAndConfirmation) {
  const MsgBoxGeometry info = MsgBoxLayout(200, 16, 2);
  EXPECT_EQ(info.box, QRect(0, 0, 270, 112));
  EXPECT_EQ(info.text, QRect(10, 10, 250, 26));
  EXPECT_EQ(info.ok, QRect(105, 41, 60, 23));
  EXPECT_TRUE(info.cancel.isEmpty());
  const MsgBoxGeometry confirm = MsgBoxLayout(200, 16, 9);
  EXPECT_EQ(confirm.ok, QRect(80, 41, 50, 23));
  EXPECT_EQ(confirm.cancel, QRect(140, 41, 50, 23));
}

// Installs a dialog-service handler for one test and records what it was asked.
class AnsweringService {
 public:
  explicit AnsweringService(MsgBoxAnswer answer) {
    // The handler holds this, so the object must stay alive while installed. The destructor puts
    // back whatever handler was there before, which lets services be nested.
    m_previous = kavo::SetMsgBoxHandler([this, answer](const MsgBoxRequest& r) {
      asked.push_back(r);
      return answer;
    });
  }
  ~AnsweringService() { kavo::SetMsgBoxHandler(m_previous); }
  std::vector<MsgBoxRequest> asked;

 private:
  kavo::MsgBoxHandler m_previous;
};

// For a test where a person, not the test's unattended answers, answers the boxes.
class PersonAnswers {
 public:
  // An empty fallback leaves the box waiting; otherwise the suite's own fallback would press OK at
  // the next pump. The previous one is kept and restored for the tests that follow.
  PersonAnswers() : m_fallback(kavo::SetFallbackMsgBoxHandler({})) {}
  ~PersonAnswers() { kavo::SetFallbackMsgBoxHandler(m_fallback); }

 private:
  kavo::MsgBoxHandler m_fallback;
};

class ResMsgDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stops = 0;
    CResMsgDlg::SetStopAllAction([this] { ++stops; });
  }
  // The action is static and captures this fixture, so it must be cleared before the fixture is
  // destroyed.
  void TearDown() override { CResMsgDlg::SetStopAllAction({}); }
  // Controls are found by dialog id: 1284 is the text label, 1000 is OK and 1001 is Cancel.
  QWidget* Item(int id) { return kavo::GetDlgItem(&box, id); }
  CResMsgDlg box;
  int stops = 0;
};

TEST_F(ResMsgDlgTest, OneLineTextSizesTheBoxAndReturnsAtOnce) {
  const QString text = "The device is offline!";
  box.ShowMessage(text, 2, 0);
  const QFontMetrics fm = box.fontMetrics();
  // The text's width, or what the title needs when that is more.
  const int W = std::max(fm.horizontalAdvance(text), kavo::ui::TitleRoom(&box) - 70), H = fm.height();
  EXPECT_TRUE(box.isVisible());
  EXPECT_FALSE(box.isModal());
  EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(box.size(), QSize(W + 70, H + 96));
  EXPECT_EQ(Item(1284)->geometry(), QRect(10, 10, W + 50, H + 10));
  EXPECT_EQ(Item(1000)->geometry(), QRect((W + 70) / 2 - 30, H + 25, 60, 23));
  EXPECT_FALSE(Item(1001)->isVisible());
  EXPECT_EQ(static_cast<QPushButton*>(Item(1000))->text(), LoadString(850));
  EXPECT_EQ(box.Text(), text);
}

// The two calls measure differently. ShowMessage takes the longest line's character count times
// the average width, 3 for "ccc"; ShowMessageA takes the real extent of the widest line, "WWW".
// Both give way to the title when it needs more room.
TEST_F(ResMsgDlgTest, SeveralLinesMeasuredByCharactersOrByRealExtents) {
  const QFontMetrics fm = box.fontMetrics();
  // Short lines: the box is no narrower than its title needs.
  const int title = kavo::ui::TitleRoom(&box);
  box.ShowMessage("a\nbb\nccc", 2, 0);
  EXPECT_EQ(box.size(), QSize(std::max(3 * fm.averageCharWidth() + 70, title), 3 * fm.height() + 96));
  box.ShowMessageA("a\nbb\nWWW", 2, 0);
  EXPECT_EQ(box.size(), QSize(std::max(fm.horizontalAdvance("WWW") + 70, title), 3 * fm.height() + 96));
}

// Two lines of Chinese are wider than the average character width says:
// the label wraps them, and the box grows until every wrapped line shows.
TEST_F(ResMsgDlgTest, TheBoxGrowsToItsWrappedText) {
  const QString text = QString::fromUtf8("设备连接失败，请检查网络设置与设备地址是否正确。\n第二行：端口与密码");
  box.ShowMessage(text, 2, 0);
  auto* label = static_cast<QLabel*>(Item(1284));
  EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "no wrapped line is cut off";
  EXPECT_GT(label->heightForWidth(label->width()), 2 * box.fontMetrics().height()) << "the text does wrap";
  // OK starts at text height + 25 in a box of text height + 96, so its top is 71 above the bottom
  // however far the text has grown.
  EXPECT_EQ(Item(1000)->geometry().top(), box.height() - 71) << "OK stays under the text";
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR")) box.grab().save(QString(dir) + "/message-two-lines.png");
}

// Notices that come while the box shows are listed, newest first, each
// with the time it came, a reply shown becoming one of them; a reply to
// the operator stands above them; once answered the box starts anew.
TEST_F(ResMsgDlgTest, NoticesThatComeWhileOneShowsAreListedNewestFirstWithTheirTimes) {
  box.ShowMessage("Door stopped", 2, 0);
  EXPECT_EQ(box.Text(), "Door stopped");
  box.ShowNotice("Gate stopped");
  box.ShowNotice("Yard stopped");
  QStringList lines = box.Text().split('\n');
  ASSERT_EQ(lines.size(), 3) << box.Text().toStdString();
  const QRegularExpression timed("^\\d\\d:\\d\\d:\\d\\d  ");
  const char* newestFirst[] = {"Yard stopped", "Gate stopped", "Door stopped"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(lines[i].contains(timed)) << lines[i].toStdString();
    EXPECT_TRUE(lines[i].endsWith(newestFirst[i])) << lines[i].toStdString();
  }
  EXPECT_GE(box.height(), 3 * box.fontMetrics().height() + 96) << "every line shows";
  box.ShowMessage("Saved", 2, 0);
  lines = box.Text().split('\n');
  ASSERT_EQ(lines.size(), 4) << box.Text().toStdString();
  EXPECT_EQ(lines[0], "Saved") << "the reply on top, the notices kept below";
  EXPECT_TRUE(lines[1].endsWith("Yard stopped"));
  // OK clears the collected lines, so the next notice stands alone and, being the only one,
  // carries no time.
  box.OnBnClickedOk();
  box.ShowNotice("Dock stopped");
  EXPECT_EQ(box.Text(), "Dock stopped");
  box.OnBnClickedOk();
  box.ShowMessage("Gate stopped", 2, 0);
  box.ShowMessage("Yard stopped", 2, 0);
  EXPECT_EQ(box.Text(), "Yard stopped") << "a reply replaces a reply";
}

TEST_F(ResMsgDlgTest, UnattendedRunsPressOk) {
  // The test suite answers through the dialog service's fallback; no handler is installed.
  ASSERT_TRUE(kavo::MsgBoxAnsweredInProcess());
  box.ShowMessage(LoadString(319), 9, 0);
  PumpMessages(20);
  EXPECT_EQ(stops, 1);
}

TEST_F(ResMsgDlgTest, ConfirmationShowsBothButtons) {
  PersonAnswers person;
  box.ShowMessage(LoadString(319), 9, 0);
  EXPECT_TRUE(box.IsStopAllPending());
  EXPECT_TRUE(Item(1001)->isVisible());
  EXPECT_EQ(Item(1000)->width(), 50);
  EXPECT_EQ(Item(1001)->x() - Item(1000)->x(), 60);
}

TEST_F(ResMsgDlgTest, ServiceAnswersOkAndTheStopAllRunsAfterTheCall) {
  AnsweringService service(MsgBoxAnswer::Ok);
  box.ShowMessage(LoadString(319), 9, 0);
  ASSERT_EQ(service.asked.size(), 1u);
  EXPECT_EQ(service.asked[0].buttons, MsgBoxButtons::OkCancel);
  EXPECT_EQ(service.asked[0].text, LoadString(319));
  // The stop-all must not run while the caller is still inside ShowMessage; it waits for the
  // message loop.
  EXPECT_EQ(stops, 0);  // not inside the call
  PumpMessages(20);
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(box.isVisible());
}

TEST_F(ResMsgDlgTest, CancelKeepsThePreviews) {
  AnsweringService service(MsgBoxAnswer::Cancel);
  box.ShowMessage(LoadString(319), 9, 0);
  PumpMessages(20);
  EXPECT_EQ(stops, 0);
  EXPECT_FALSE(box.isVisible());
}

// The newer notice takes the box over and drops the pending confirmation. Its OK must then only
// close the box, since the operator is answering the notice and not the question it replaced.
TEST_F(ResMsgDlgTest, InformationOverAPendingConfirmationCancelsIt) {
  PersonAnswers person;
  box.ShowMessage(LoadString(319), 9, 0);
  box.ShowMessageA("\xC9\xE8\xB1\xB8\xC0\xEB\xCF\xDF", 2, 0);  // GBK "设备离线"
  EXPECT_EQ(box.Text(), QString::fromUtf8("设备离线"));
  EXPECT_FALSE(box.IsStopAllPending());
  AnsweringService service(MsgBoxAnswer::Ok);
  static_cast<QPushButton*>(Item(1000))->click();
  EXPECT_EQ(stops, 0);
  EXPECT_FALSE(box.isVisible());
}

// The answer to "first" is still queued when the confirmation replaces it. When pumped, it must be
// recognised as belonging to an older message; otherwise its OK would confirm the new question and
// run the stop-all.
TEST_F(ResMsgDlgTest, LateAnswerNeverPressesANewerMessage) {
  PersonAnswers person;
  {
    AnsweringService service(MsgBoxAnswer::Ok);
    box.ShowMessage("first", 2, 0);
  }
  box.ShowMessage(LoadString(319), 9, 0);  // nobody answers this one
  PumpMessages(20);
  EXPECT_TRUE(box.isVisible());
  EXPECT_EQ(stops, 0);
  box.reject();  // Esc: hides, runs nothing
  EXPECT_FALSE(box.isVisible());
  EXPECT_EQ(stops, 0);
}

TEST(StringTable, KitTextsInBothLanguages) {
  EXPECT_EQ(LoadString(850), QString::fromUtf8("确定"));
  EXPECT_EQ(LoadString(1486), QString::fromUtf8("正在搜索设备,请稍候"));
  // The language is shared by the whole process, so the test returns to 0 at the end. The checks
  // between are EXPECT, not ASSERT, so a failure cannot skip that reset.
  kavo::SelectLanguage(1);
  EXPECT_EQ(LoadString(851), "Cancel");
  EXPECT_EQ(LoadString(319), "Close all video windows?");
  kavo::SelectLanguage(0);
}

}  // namespace

/*
 * Drives four small dialogs through their real widgets and checks what they show, return and write
 * into the caller's buffers. Work on an open dialog is queued with InsideModalLoop before DoModal
 * is called, because DoModal does not return until the dialog ends. The countdown tests replace
 * real time by firing the timer themselves. The name and password tests type into the edits and
 * read the plain char buffers handed to the constructors, which follow the edits without waiting
 * for OK. Controls are reached by their numeric ids and captions compared with the string table.
 */
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <vector>

#include "UiTestSupport.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "ui/CCountDownDlg.h"
#include "ui/CDlgModifyName.h"
#include "ui/CInputPasswordDlg.h"
#include "ui/CLogToolDlg.h"
#include "ui/WinStyles.h"

namespace {

using kavo::ui::IDCANCEL;
using kavo::ui::IDOK;

// Runs `step` inside the dialog's modal loop, so the test never blocks.
void InsideModalLoop(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

// Manual timers make FireTimer the sole source of ticks, so no real second has to pass. The switch
// is static and outlives a test, which is why TearDown must turn it off for the tests that follow.
class CountDownTest : public ::testing::Test {
 protected:
  void SetUp() override { CMsgTarget::SetManualTimers(true); }
  void TearDown() override { CMsgTarget::SetManualTimers(false); }
};

TEST_F(CountDownTest, CountsDownToZeroAndEndsWithOk) {
  CCountDownDlg dlg;
  dlg.SetSeconds(10);
  std::vector<QString> seen;
  // Queued before DoModal, the step runs once the modal loop starts; capturing locals by reference
  // holds because DoModal keeps this frame alive until then.
  InsideModalLoop([&] {
    seen.push_back(dlg.Text());
    EXPECT_TRUE(dlg.IsTimerActive(1));
    EXPECT_EQ(dlg.TimerPeriod(1), 1000u);
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
    // The text is taken once before the first tick and once after each of ten, so seen holds 11
    // entries, from 10s down to 0s. The tick that reaches zero also ends the dialog, since nothing
    // else here closes it.
    for (int i = 0; i < 10; ++i) {
      dlg.FireTimer(1);
      seen.push_back(dlg.Text());
    }
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  ASSERT_EQ(seen.size(), 11u);
  const QString base = LoadString(1486);
  EXPECT_EQ(seen.front(), base + "...10s");
  EXPECT_EQ(seen[1], base + "...9s");
  EXPECT_EQ(seen.back(), base + "...0s");
  EXPECT_FALSE(dlg.IsTimerActive(1));
}

TEST_F(CountDownTest, ClosingEarlyEndsWithCancel) {
  CCountDownDlg dlg;
  dlg.SetSeconds(15);
  InsideModalLoop([&] {
    // One tick takes 15 to 14, and the count must still read 14 after Escape: cancelling neither
    // resets nor finishes it.
    dlg.FireTimer(1);
    QTest::keyClick(&dlg, Qt::Key_Escape);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.Seconds(), 14);
  EXPECT_FALSE(dlg.IsTimerActive(1));
}

TEST(ModifyName, CopiesEveryChangeAndLimitsTheLength) {
  char name[64] = "Camera01";
  CDlgModifyName dlg(name, sizeof name);
  auto* group = static_cast<QGroupBox*>(kavo::GetDlgItem(&dlg, 1430));
  EXPECT_EQ(group->title(), LoadString(1482));
  QLineEdit* edit = dlg.Edit();
  EXPECT_EQ(edit->text(), "Camera01");
  InsideModalLoop([&] {
    // Puts the cursor at the end without a selection, so the typed text is appended and does not
    // replace the name.
    edit->end(false);
    QTest::keyClicks(edit, "-lobby");
    EXPECT_STREQ(name, "Camera01-lobby");
    QTest::keyClicks(edit, QString(40, 'x'));  // beyond 32 characters: refused
    // "Camera01-lobby" has 14 characters, so 18 of the 40 x's get in and the rest are dropped.
    EXPECT_EQ(edit->text().size(), 32);
    EXPECT_EQ(std::strlen(name), 32u);
    QTest::keyClick(edit, Qt::Key_Escape);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(std::strlen(name), 32u);  // the caller decides what a cancel means
}

TEST(ModifyName, ChineseTextNeverOverflowsTheCallersBuffer) {
  // Both members are char arrays, so guard starts directly behind name and a single byte written
  // too far would change a G. Nine bytes leave room for 8 bytes of text and the terminator.
  struct {
    char name[9];
    char guard[8];
  } buffer;
  std::memset(&buffer, 'G', sizeof buffer);
  std::strcpy(buffer.name, "cam");
  CDlgModifyName dlg(buffer.name, sizeof buffer.name);
  QLineEdit* edit = dlg.Edit();
  edit->clear();
  kavo::uitest::TypeText(edit, QString::fromUtf8("前门摄像机一号"));  // 7 characters, 14 GBK bytes
  EXPECT_EQ(edit->text(), QString::fromUtf8("前门摄像"));             // 8 bytes fit beside the zero
  // The same four characters in GBK, two bytes each: the buffer holds the stored encoding, not
  // UTF-8.
  EXPECT_STREQ(buffer.name, "\xC7\xB0\xC3\xC5\xC9\xE3\xCF\xF1");
  EXPECT_EQ(std::memcmp(buffer.guard, "GGGGGGGG", 8), 0);
  InsideModalLoop([&] { static_cast<QPushButton*>(kavo::GetDlgItem(&dlg, IDOK))->click(); });
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST(InputPassword, LabelsAndEmptyBuffersWhenNothingIsTyped) {
  char user[256], password[256];
  // Filling both buffers with letters and no terminator means an empty string afterwards can come
  // only from the dialog.
  std::memset(user, 'u', sizeof user);
  std::memset(password, 'p', sizeof password);
  CInputPasswordDlg dlg("192.168.1.64", user, sizeof user, password, sizeof password);
  EXPECT_EQ(static_cast<QLabel*>(kavo::GetDlgItem(&dlg, 1485))->text(), LoadString(1523));
  EXPECT_EQ(static_cast<QLabel*>(kavo::GetDlgItem(&dlg, 1487))->text(), LoadString(1525));
  EXPECT_EQ(static_cast<QLabel*>(kavo::GetDlgItem(&dlg, 1486))->text(), "192.168.1.64");
  EXPECT_EQ(static_cast<QPushButton*>(kavo::GetDlgItem(&dlg, IDOK))->text(), LoadString(850));
  EXPECT_EQ(dlg.PasswordEdit()->echoMode(), QLineEdit::Password);
  InsideModalLoop([&] { static_cast<QPushButton*>(kavo::GetDlgItem(&dlg, IDOK))->click(); });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_STREQ(user, "");
  EXPECT_STREQ(password, "");
}

TEST(InputPassword, EditsMirrorIntoTheBuffersWithinTheirSize) {
  char user[256], password[256];
  CInputPasswordDlg dlg("", user, sizeof user, password, sizeof password);
  QTest::keyClicks(dlg.UserEdit(), "admin");
  QTest::keyClicks(dlg.PasswordEdit(), "12345");
  EXPECT_STREQ(user, "admin");
  EXPECT_STREQ(password, "12345");
  // 255 characters at most, and at most 255 bytes of GBK.
  dlg.UserEdit()->clear();
  QTest::keyClicks(dlg.UserEdit(), QString(300, 'a'));
  EXPECT_EQ(std::strlen(user), 255u);
  dlg.PasswordEdit()->clear();
  kavo::uitest::TypeText(dlg.PasswordEdit(), QString(200, QChar(0x5BC6)));  // "密", two bytes each
  // A 128th character would need 256 bytes, one more than the 255 that fit beside the terminator,
  // so the text stops at 127 characters and 254 bytes, never at half a character.
  EXPECT_EQ(dlg.PasswordEdit()->text().size(), 127);
  EXPECT_EQ(std::strlen(password), 254u);
  // Text the stored encoding cannot hold is refused.
  dlg.UserEdit()->clear();
  // The emoji has no GBK form and is refused, while the letter typed before it stays.
  kavo::uitest::TypeText(dlg.UserEdit(), QString::fromUtf8("a\U0001F600"));
  EXPECT_EQ(dlg.UserEdit()->text(), "a");
  InsideModalLoop([&] { QTest::keyClick(&dlg, Qt::Key_Escape); });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST(LogTool, ThreeButtonsAndHidden) {
  CLogToolDlg bar;
  EXPECT_FALSE(bar.isVisible());
  EXPECT_EQ(static_cast<QPushButton*>(kavo::GetDlgItem(&bar, 1071))->text(), QString::fromUtf8("调试日志"));
  // For these two buttons just their presence is checked, not their captions.
  EXPECT_NE(kavo::GetDlgItem(&bar, 1072), nullptr);
  EXPECT_NE(kavo::GetDlgItem(&bar, 1073), nullptr);
}

}  // namespace

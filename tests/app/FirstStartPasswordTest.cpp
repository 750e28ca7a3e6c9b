// The first start as the operator meets it: the login box of a fresh data
// folder, the initial administrator password typed in, and the box that
// makes them replace it, which refuses weak passwords with the reason and
// keeps only an accepted one in the user file.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "app/CChangePasswordDlg.h"
#include "app/CLoginDlg.h"
#include "app/LoginLogic.h"
#include "core/AppInit.h"
#include "core/AppUtils.h"
#include "core/Settings.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "tests/support/TestSupport.h"
#include "ui/WinStyles.h"

namespace {

CChangePasswordDlg* OpenChangeBox() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = dynamic_cast<CChangePasswordDlg*>(w); box && box->isVisible()) return box;
  return nullptr;
}

void Type(QLineEdit* edit, const QString& text) {
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

TEST(FirstStart, TheInitialPasswordGivesWayOnlyToAStrongOne) {
  AppInit();  // a data folder without files: the initial administrator
  g_nAutoLogin = 0;
  CLoginDlg login(nullptr, FALSE, FALSE);
  login.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
  auto* account = static_cast<QComboBox*>(kavo::GetDlgItem(&login, 1002));
  auto* password = static_cast<QLineEdit*>(kavo::GetDlgItem(&login, 1003));
  auto* loginButton = static_cast<QAbstractButton*>(kavo::GetDlgItem(&login, 1000));
  ASSERT_TRUE(account && password && loginButton);
  Type(account->lineEdit(), "admin");
  Type(password, "admin");

  struct Attempt {
    const char* password;
    const char* confirm;
    int refusal;  // 0: accepted
  };
  const std::vector<Attempt> attempts = {
      {"x", "x", 9110},                    // one character
      {"k7#pq", "k7#pq", 9110},            // still short of eight
      {"admin2026", "admin2026", 9111},    // the user's name and a year
      {"Desk-ADMIN", "Desk-ADMIN", 9111},  // the name in other case
      {"desk-2026", "desk-2062", 9104},    // the two differ
      {"desk-2026", "desk-2026", 0},
  };
  std::vector<std::string> seen;
  bool boxOpened = false;
  // The box runs its own loop: the operator's steps run inside it.
  QTimer::singleShot(0, [&] {
    CChangePasswordDlg* box = OpenChangeBox();
    if (!box) return;
    boxOpened = true;
    auto* ok = static_cast<QAbstractButton*>(kavo::GetDlgItem(box, kavo::ui::IDOK));
    for (const Attempt& a : attempts) {
      Type(box->PasswordEdit(), a.password);
      Type(box->ConfirmEdit(), a.confirm);
      QTest::mouseClick(ok, Qt::LeftButton);
      const QString expected = a.refusal ? LoadString(a.refusal) : QString();
      if (box->isVisible() && a.refusal == 0) seen.push_back(std::string("refused a good one: ") + a.password);
      if (a.refusal && box->Refusal() != expected)
        seen.push_back(std::string(a.password) + ": " + box->Refusal().toStdString());
      if (!box->isVisible()) break;
      for (QWidget* w : box->findChildren<QWidget*>())
        if (w->isWindow() && w->isVisible()) w->hide();  // the operator closes the message
    }
    if (box->isVisible()) box->reject();
  });
  QTest::mouseClick(loginButton, Qt::LeftButton);

  EXPECT_TRUE(boxOpened) << "the initial password asks for a new one";
  EXPECT_TRUE(seen.empty()) << [&] {
    std::string all;
    for (const std::string& s : seen) all += s + "\n";
    return all;
  }();
  EXPECT_EQ(login.result(), kavo::ui::IDOK) << "logged in with the new password";
  const std::string file = kavo::test::ReadFile(GetAppPath() + "Config/UserInfo.xml");
  EXPECT_NE(file.find(GetMd5String("desk-2026")), std::string::npos) << "the new password is kept";
  EXPECT_NE(login::LocalLogin("admin", GetMd5String("admin")), 0) << "the old one is refused";
  EXPECT_EQ(login::LocalLogin("admin", GetMd5String("desk-2026")), 0);
}

}  // namespace

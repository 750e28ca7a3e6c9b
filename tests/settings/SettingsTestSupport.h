#pragma once
#include <QSize>
// A real main window on the offscreen platform with the program's skin in
// its data folder, on the configuration page, with helpers for the bar,
// the user page and pictures.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>

#include <filesystem>
#include <regex>
#include <string>

#include "devices/CSettingDevInfoDlg.h"
#include "settings/CCfgManagerDlg.h"
#include "settings/CConfigToolDlg.h"
#include "settings/CDlgRemoteConfig.h"
#include "settings/CSettingMaintDlg.h"
#include "settings/CSettingUserInfoDlg.h"
#include "settings/CUserListDlg.h"
#include "sys/StringTable.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/CXImageButton.h"

namespace settings_test {

using pages_test::Count;

// The demo's data folder: kavoctl writes the default files, the login opens
// by itself with the stored administrator digest (returned) and nothing
// asks at exit.
inline std::string PrepareDemoFolder(const std::string& kavoctl) {
  const std::string home = GetAppPath();
  int status = -1;
  kavo::test::RunCommand(kavoctl + " config init --home '" + home + "' > /dev/null", &status);
  EXPECT_EQ(status, 0);
  const std::string path = home + "Config/UserInfo.xml";
  std::string xml = kavo::test::ReadFile(path);
  std::smatch m;
  EXPECT_TRUE(std::regex_search(xml, m, std::regex("<Password>([0-9A-F]{32})</Password>")));
  const std::string digest = m.size() > 1 ? m[1].str() : std::string();
  xml = std::regex_replace(xml, std::regex("<ExitConfirm>1</ExitConfirm>"), "<ExitConfirm>0</ExitConfirm>");
  kavo::test::WriteFile(path, xml);
  return digest;
}

class SettingsWindowTest : public pages_test::MainWindowFixture {
 protected:
  // The main window of a local login, or with cloud set of a cloud login.
  void SetUp() override { Start(false); }
  void Start(bool cloud) {
    std::filesystem::create_directories(GetAppPath() + "Config");
    BeforeWindow();
    app_test::PrepareMainWindow();
    g_nScreenWidth = screen.width();
    g_nScreenHeight = g_nMainWndHeight = screen.height();
    g_nLoginType = cloud ? 1 : 0;
    g_nLanguage = 0;
    g_nMonitorMode = 1;
    g_nCurPage = 0;
    g_nCfgPage = -1;
    g_strDispInfo.clear();
    pages_test::GrantAll();
    dlg = std::make_unique<CLumoraDlg>();
    dlg->OnInitDialog();
    placeholder::ClearCalls();
    dlg->show();
  }
  // What a test prepares before the window and its pages are made.
  virtual void BeforeWindow() {}
  // The screen the main window lays itself out for (set before SetUp).
  QSize screen{1280, 1024};
  void TearDown() override {
    MainWindowFixture::TearDown();
    g_nLoginType = 0;
  }
  CCfgManagerDlg* Mgr() const { return dlg->m_pCfgManagerDlg; }
  CConfigToolDlg* Bar() const { return Mgr()->m_pConfigToolDlg; }
  void OpenConfigPage() { dlg->m_pPageDlg->Tab(4)->click(); }
  void ClickBar(int id) { Bar()->Button(id)->click(); }
  // The text in the device page's message box, which the bar's refusals use.
  QString BarMessage() const {
    CResMsgDlg* box = Mgr()->m_pSettingDevInfoDlg->MsgDlg();
    return box->isVisible() ? box->Text() : QString();
  }
  // The main window as the operator sees it.
  void Picture(const std::string& name) {
    QApplication::processEvents();
    Shot(dlg.get(), name);
  }
};

}  // namespace settings_test

// The Storage tab of the system configuration: the current user's manual
// record and snapshot folder, read from and stored in the login history.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include <cstring>

#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "playback/CSearchRecDlg.h"
#include "playback/IPlaybackWindows.h"
#include "settings/CSettingSavePath.h"
#include "settings/CSysSettingDlg.h"
#include "sys/TextCodec.h"
#include "tests/playback/PlaybackWindowsBase.h"
#include "tests/settings/SettingsTestSupport.h"
#include "ui/FilePickers.h"

namespace {

// Value initialisation leaves the other fields zero; the strings are copied as given, with no
// change of encoding.
LoginInfo Login(const char* user, const char* path) {
  LoginInfo l{};
  kavo::CopyField(l.UserName, user);
  kavo::CopyField(l.SavePath, path);
  return l;
}

// The record search page's windows, as far as the Storage page reaches them.
struct SavePathWindows : kavo::test::PlaybackWindowsBase {
  // Records each call instead of acting on it, so a test can check both the flag and the exact GBK
  // bytes.
  void SetSavePath(int flag, const std::string& gbkFolder) override { given.push_back({flag, gbkFolder}); }
  std::vector<std::pair<int, std::string>> given;
};

// Runs the Storage page against a login history in which the current user appears twice.
class SavePath : public settings_test::SettingsWindowTest {
 protected:
  void BeforeWindow() override {
    // The user's first entry is deliberately neither first nor last in the list: a save that took
    // the front, or the last match, would change the wrong one.
    g_lstLoginInfo = {Login("guest", "/guest"), Login("op", "/rec/op"), Login("op", "/second")};
    kavo::CopyField(g_szCurUserName, "op");
  }
  // The picker handler and the login globals outlive the window, so each is reset; the history is
  // cleared only after the window that uses it is gone.
  void TearDown() override {
    kavo::ui::SetPickHandler(nullptr);
    SettingsWindowTest::TearDown();
    g_lstLoginInfo.clear();
    g_szCurUserName[0] = '\0';
  }
  CSettingSavePath* Page() {
    dlg->m_pSearchRecDlg->SetPlaybackWindows(&windows);
    dlg->OnSysConfig();
    return dlg->m_pSysSettingDlg->m_pSavePath;
  }
  // Reads the second list entry, which is the first one of "op".
  static std::string StoredPath() { return std::next(g_lstLoginInfo.begin())->SavePath; }
  // The page's buttons have their control number as object name. A wrong number would give null
  // and crash here.
  static void Press(CSettingSavePath* page, int id) { page->findChild<QPushButton*>(QString::number(id))->click(); }
  SavePathWindows windows;  // outlives the main window
};

TEST_F(SavePath, SaveTrimsAndStoresInTheUsersFirstEntry) {
  CSettingSavePath* page = Page();
  EXPECT_EQ(page->PathEdit()->text(), "/rec/op") << "the first entry of the user";
  EXPECT_TRUE(page->PathEdit()->isReadOnly());
  struct {
    const char* typed;
    int message;
    const char* stored;
  } rows[] = {
      {"  /srv/manual  ", 723, "/srv/manual"},
      {"   ", 956, "/srv/manual"},
      {"", 956, "/srv/manual"},
      {"/srv/中文", 723, "/srv/中文"},
  };
  // The rows build on each other: the two blank inputs are refused with 956 and must leave the
  // path stored by the row before them.
  for (const auto& r : rows) {
    windows.given.clear();
    page->PathEdit()->setText(QString::fromUtf8(r.typed));
    Press(page, CSettingSavePath::IDC_BTN_SAVE);
    EXPECT_EQ(page->LastMessage(), r.message) << r.typed;
    EXPECT_EQ(StoredPath(), kavo::Utf8ToGbk(r.stored)) << r.typed;
    EXPECT_EQ(g_lstLoginInfo.back().SavePath, std::string("/second")) << "only the first entry";
    using Given = std::vector<std::pair<int, std::string>>;
    // Only a successful save, message 723, is passed to the players, once and with flag 0; a
    // refused one must pass nothing.
    const Given expected = r.message == 723 ? Given{{0, kavo::Utf8ToGbk(r.stored)}} : Given{};
    EXPECT_EQ(windows.given, expected) << "the players get it";
  }
  // A path the field cannot hold whole is refused, not cut.
  page->PathEdit()->setText(QString(1100, 'p'));
  // 1100 characters do not fit the stored field. The path from the last good row must survive
  // untouched.
  Press(page, CSettingSavePath::IDC_BTN_SAVE);
  EXPECT_EQ(page->LastMessage(), 9352);
  EXPECT_EQ(StoredPath(), kavo::Utf8ToGbk("/srv/中文"));
}

TEST_F(SavePath, BrowseShowsCancelEmptiesAndNothingIsStoredUntilSave) {
  CSettingSavePath* page = Page();
  // Stands in for the folder dialog, so Browse gets its answer at once and the title can be
  // checked.
  kavo::ui::SetPickHandler([](const kavo::ui::PickRequest& r) {
    EXPECT_EQ(r.title, LoadString(955));
    return QString("/picked");
  });
  Press(page, CSettingSavePath::IDC_BTN_BROWSE);
  EXPECT_EQ(page->PathEdit()->text(), "/picked");
  Press(page, CSettingSavePath::IDC_BTN_CANCEL);
  // Cancel empties the box and does not bring the old path back; RefillPathEdit does that from the
  // path the page holds.
  EXPECT_TRUE(page->PathEdit()->text().isEmpty());
  EXPECT_EQ(StoredPath(), "/rec/op");
  page->RefillPathEdit();
  EXPECT_EQ(page->PathEdit()->text(), "/rec/op");
  QApplication::processEvents();
  Shot(dlg->m_pSysSettingDlg, "save-path-page");

  // A user without an entry: the page's copy alone changes.
  kavo::CopyField(g_szCurUserName, "nobody");
  // "nobody" matches no entry, so the save still reports success but only HeldPath changes; the
  // history keeps "/rec/op".
  page->PathEdit()->setText("/only/here");
  Press(page, CSettingSavePath::IDC_BTN_SAVE);
  EXPECT_EQ(page->LastMessage(), 723);
  EXPECT_EQ(page->HeldPath(), "/only/here");
  EXPECT_EQ(StoredPath(), "/rec/op");
}

}  // namespace

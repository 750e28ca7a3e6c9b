// The main window's frame: maximise and restore, the settings menu and its
// commands, help, about, the marquee, record all and the sound-wide rules.
#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include "devices/CTreeCtrl.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "app/CMarquee.h"
#include "app/CPageDlg.h"
#include "app/PopupMenu.h"
#include "core/AutoStartEntry.h"
#include "core/UserInfoFile.h"
#include "haldenconfig/HaldenConfig.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "tests/pages/PagesTestSupport.h"
#include "ui/CGdipButton.h"
#include "ui/CXImageButton.h"
#include "ui/SkinTheme.h"

namespace {
using namespace pages_test;

class FrameTest : public MainWindowFixture {
 protected:
  // Runs the settings menu and chooses the item with this command (0: none).
  std::vector<std::pair<QString, bool>> PopSettingsMenu(UINT choose) {
    // Texts and enabled states are copied out while the menu is open, so the result does not
    // depend on the menu living on.
    std::vector<std::pair<QString, bool>> items;
    // The runner stands in for showing the menu and waiting for a click. It refers to locals of
    // this function, so the previous one must be back before the function returns.
    PopupMenuRunner previous = SetPopupMenuRunner([&](QMenu* menu, const QPoint&) -> QAction* {
      for (QAction* a : menu->actions())
        if (!a->isSeparator()) items.emplace_back(a->text(), a->isEnabled());
      return FindMenuCommand(menu, choose);
    });
    // The menu is run inside this call, and the chosen command has taken effect when it returns.
    // That is why the tests can check the results right after PopSettingsMenu.
    dlg->OnBnClickedBtnSetting();
    SetPopupMenuRunner(previous);
    return items;
  }
};

TEST_F(FrameTest, MaximiseAndRestoreRelayThePanels) {
  // The fixture's window starts maximised, so the first press restores it and the second maximises
  // it again.
  dlg->OnBnClickedBtnMax();
  EXPECT_EQ(dlg->m_bMaximized, 0);
  EXPECT_EQ(g_nMainWndHeight, 768);
  EXPECT_EQ(dlg->size(), QSize(1024, 768));
  EXPECT_EQ(dlg->m_btnMax->TipText(), LoadString(1509));
  EXPECT_EQ(dlg->m_btnClose->geometry(), QRect(992, 2, 26, 17));
  // The panel starts 39 below the title height and leaves 95 free at the bottom: restored, 52 + 39
  // = 91 and 768 - 52 - 95 = 621. Maximised, the title height is 69, which gives 108 and 860.
  EXPECT_EQ(dlg->m_pDeviceListDlg->geometry(), QRect(10, 52 + 39, 219, 768 - 52 - 95));
  EXPECT_EQ(dlg->m_pPageDlg->geometry(), QRect(0, 52 - 35, 1030, 34));
  // The page layout flag goes to the configuration library itself.
  Dl_info hosted{};
  // dladdr tells which loaded library holds the function's address, and returns 0 on failure. This
  // catches a build in which another definition of Halden_MoveWindow takes the library's place.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&Halden_MoveWindow), &hosted), 0);
  EXPECT_NE(std::string(hosted.dli_fname).find("libHaldenConfig.so"), std::string::npos) << hosted.dli_fname;
  Shot(dlg.get(), "restored");

  dlg->OnBnClickedBtnMax();
  EXPECT_EQ(dlg->m_bMaximized, 1);
  EXPECT_EQ(dlg->size(), QSize(1280, 1024));
  EXPECT_EQ(dlg->m_btnMax->TipText(), LoadString(1510));
  EXPECT_EQ(dlg->m_pPageDlg->geometry(), QRect(0, 69 - 35, 1030, 34));
  EXPECT_EQ(dlg->m_pDeviceListDlg->geometry(), QRect(10, 69 + 39, 219, 1024 - 69 - 95));

  dlg->m_bPageOnExtScreen = 1;
  // Emptying the call record first makes the later check mean that this press alone reached none
  // of the recorded calls.
  placeholder::ClearCalls();
  dlg->OnBnClickedBtnMax();
  EXPECT_EQ(dlg->m_bMaximized, 1) << "ignored while a page is on an extension screen";
  EXPECT_TRUE(placeholder::Calls().empty());
  dlg->m_bPageOnExtScreen = 0;
}

TEST_F(FrameTest, SettingsMenuTextsChecksAndGreying) {
  g_nAutoLogin = 1;
  g_bAutoRun = 0;
  // Command 0 chooses nothing, so the menu is only listed and the settings stay as they are.
  // Separators are left out of the five entries.
  auto items = PopSettingsMenu(0);
  ASSERT_EQ(items.size(), 5u);
  kavo::SelectLanguage(1);
  // The menu is built anew for each popup, so it picks up the language selected just before. The
  // texts are already copied when the language is switched back.
  items = PopSettingsMenu(0);
  kavo::SelectLanguage(0);
  const QString english[5] = {"Automatic Login", "Start with the Computer", "System Configuration", "Help", "About..."};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(items[i].first, english[i]);
  EXPECT_TRUE(items[2].second);

  g_nRightUserManager = 0;
  std::unique_ptr<QMenu> menu(CLumoraDlg::LoadSettingsMenu(dlg.get()));
  // Ticks and greying are set in this step, not when the menu is loaded, so a menu loaded directly
  // has to be passed through it by hand.
  dlg->OnInitMenuPopup(menu.get());
  // System configuration is greyed without the user manager right, though it was enabled above.
  // The two ticks mirror g_nAutoLogin, which is 1, and g_bAutoRun, which is 0.
  EXPECT_FALSE(FindMenuCommand(menu.get(), 32882)->isEnabled());
  EXPECT_TRUE(FindMenuCommand(menu.get(), 32776)->isChecked());
  EXPECT_FALSE(FindMenuCommand(menu.get(), 32774)->isChecked());
  EXPECT_EQ(FindMenuCommand(menu.get(), 32776)->text(), QString::fromUtf8("自动登录"));
}

TEST_F(FrameTest, AutomaticLoginAndStartWithTheSession) {
  CreateDirectoryTree(GetAppPath() + "Config");
  const std::string userInfo = GetAppPath() + "Config/UserInfo.xml";
  const std::string autostart = AutoStartEntryPath();
  g_lstLoginInfo.clear();
  LoginInfo a{}, b{};
  std::strcpy(a.UserName, "a");
  std::strcpy(b.UserName, "b");
  // Only b is marked as last used, and it stands second in the list. The code therefore has to go
  // by the flag and not simply take the first account.
  b.LastUsingFlg = 1;
  g_lstLoginInfo = {a, b};
  std::strcpy(g_szCurUserName, "b");  // the last-used account is the one logged in
  std::strcpy(g_szCurUserPwd, GetMd5String("b-pw").c_str());
  g_nAutoLogin = 0;
  g_bAutoRun = 0;
  // With the file gone beforehand, finding it later proves that the command wrote it.
  std::filesystem::remove(userInfo);

  PopSettingsMenu(32774);  // start with the session on
  EXPECT_EQ(g_bAutoRun, 1);
  EXPECT_EQ(g_nAutoLogin, 1) << "starting with the session logs in by itself";
  EXPECT_EQ(g_lstLoginInfo.back().SaveFlg, 1) << "the last-used account keeps its password";
  EXPECT_EQ(g_lstLoginInfo.back().Password, GetMd5String("b-pw")) << "and its digest, for the next start";
  // The other account must not start keeping its password.
  EXPECT_EQ(g_lstLoginInfo.front().SaveFlg, 0);
  EXPECT_TRUE(std::filesystem::exists(userInfo));
  ASSERT_TRUE(std::filesystem::exists(autostart));
  EXPECT_NE(kavo::test::ReadFile(autostart).find(GetModuleFilePath()), std::string::npos)
      << "the entry starts this program";

  // Removed again, so that its absence below shows that switching off wrote nothing.
  std::filesystem::remove(userInfo);
  PopSettingsMenu(32774);  // off: the entry goes, the file is not rewritten
  EXPECT_EQ(g_bAutoRun, 0);
  // The link runs one way: starting with the session turns automatic login on, but ending it
  // leaves automatic login as it is.
  EXPECT_EQ(g_nAutoLogin, 1);
  EXPECT_FALSE(std::filesystem::exists(autostart));
  EXPECT_FALSE(std::filesystem::exists(userInfo));

  // Switched on once more, so that turning automatic login off in the next step has a start with
  // the session to end.
  PopSettingsMenu(32774);
  PopSettingsMenu(32776);  // automatic login off also ends the start with the session
  EXPECT_EQ(g_nAutoLogin, 0);
  EXPECT_EQ(g_bAutoRun, 0);
  EXPECT_FALSE(std::filesystem::exists(autostart));
  EXPECT_TRUE(std::filesystem::exists(userInfo));

  // The flag is cleared by hand to show that turning automatic login on sets it again by itself.
  g_lstLoginInfo.back().SaveFlg = 0;
  PopSettingsMenu(32776);
  EXPECT_EQ(g_nAutoLogin, 1);
  EXPECT_EQ(g_lstLoginInfo.back().SaveFlg, 1);
  // These lists and flags outlive the window, so they are put back for the next test.
  g_lstLoginInfo.clear();
  g_nAutoLogin = 0;
}

TEST_F(FrameTest, SystemConfigurationAbout) {
  PopSettingsMenu(32882);
  EXPECT_FALSE(dlg->m_pSysSettingDlg->isHidden());
  // Opening the settings page makes none of the recorded placeholder calls; the page belongs to
  // the program itself.
  EXPECT_TRUE(placeholder::Calls().empty());
  EXPECT_EQ(dlg->m_pSysSettingDlg->m_pConfigPatrol->m_lstName->count(), 64) << "the tour page is rebuilt";
  EXPECT_NE(dlg->m_pSysSettingDlg->m_pBroadcast->m_hBroadcastRoot, nullptr) << "both broadcast trees are rebuilt";
  EXPECT_NE(dlg->m_pSysSettingDlg->m_pBroadcast->m_treeAll->GetRootItem(), nullptr);

  PopSettingsMenu(32772);
  EXPECT_EQ(Message(), QString::fromUtf8("版本号:4.9.3.7"));
  Shot(dlg->m_pResMsgDlg, "about");
  g_strVersion = "5.1.0.2";
  PopSettingsMenu(32772);
  EXPECT_EQ(Message(), QString::fromUtf8("版本号:5.1.0.2"));
  g_strVersion.clear();
}

TEST_F(FrameTest, HelpOpensTheFirstManualThatExists) {
  std::vector<std::string> opened;
  bool opens = true;
  // The opener records the path and answers with the current value of opens, so the test can play
  // a desktop that fails. It refers to locals, so it must be replaced before they go.
  auto previous = CLumoraDlg::SetManualOpener([&](const std::string& path) {
    opened.push_back(path);
    return opens;
  });
  const std::string app = GetProgramPath();  // the manuals ship with the program
  // The order of the list is the order of trying: chm, then pdf, then doc. Languages 0, 2 and 3
  // have manuals of their own, and 1, 4 and 5 share the English ones.
  EXPECT_EQ(CLumoraDlg::ManualFiles(0)[0], app + "CH.chm");
  EXPECT_EQ(CLumoraDlg::ManualFiles(2)[1], app + "TC.pdf");
  EXPECT_EQ(CLumoraDlg::ManualFiles(3)[2], app + "RS.doc");
  for (int language : {1, 5, 4}) EXPECT_EQ(CLumoraDlg::ManualFiles(language)[0], app + "EN.chm");

  g_nLanguage = 0;
  // This relies on GetAppPath and GetProgramPath being different directories in the test run.
  kavo::test::WriteFile(GetAppPath() + "CH.pdf", "%PDF-1.4\n");  // not where manuals are looked for
  PopSettingsMenu(32778);
  EXPECT_TRUE(opened.empty()) << "no manual, nothing opened";
  EXPECT_EQ(dlg->m_bMinimized, 0) << "the window stays as it is";
  EXPECT_EQ(Message(), LoadString(9320)) << "and says there is no manual";
  std::filesystem::remove(GetAppPath() + "CH.pdf");

  kavo::test::WriteFile(app + "CH.pdf", "%PDF-1.4\n");
  kavo::test::WriteFile(app + "CH.doc", "doc");
  PopSettingsMenu(32778);
  // There is no chm here, so the pdf is the first that exists. It opens, so the doc beside it is
  // not tried.
  EXPECT_EQ(opened, std::vector<std::string>{app + "CH.pdf"});
  EXPECT_EQ(dlg->m_bMinimized, 1) << "the window makes way for the manual";

  opens = false;  // the desktop cannot open the PDF: the next type is tried
  opened.clear();
  dlg->WinHelp();
  // A failed opening is not the end of the search: both existing files are tried, in list order.
  EXPECT_EQ(opened, (std::vector<std::string>{app + "CH.pdf", app + "CH.doc"}));
  CLumoraDlg::SetManualOpener(previous);
  // The files lie in the program's own directory, so leaving them would change what later help
  // tests find.
  std::filesystem::remove(app + "CH.pdf");
  std::filesystem::remove(app + "CH.doc");
}

TEST_F(FrameTest, MarqueeScrollsFivePixelsPerTickAndWraps) {
  EXPECT_FALSE(dlg->IsTimerActive(ID_TIMER_MARQUEE));
  // Setting a text is what starts the timer; it was not running before. The text is also kept in
  // GBK in g_strDispInfo.
  dlg->SetMarqueeText(QString::fromUtf8("欢迎使用"));
  EXPECT_EQ(dlg->TimerPeriod(ID_TIMER_MARQUEE), 200u);
  EXPECT_EQ(g_strDispInfo, kavo::ToGbk(QString::fromUtf8("欢迎使用")));
  dlg->FireTimer(ID_TIMER_MARQUEE);
  dlg->FireTimer(ID_TIMER_MARQUEE);
  // Two ticks of 5 pixels each, starting from 0.
  EXPECT_EQ(dlg->m_nMarqueeX, 10);
  ASSERT_TRUE(dlg->m_pMarquee);
  EXPECT_EQ(dlg->m_pMarquee->geometry(), QRect(0, 10, 1280 - 100, dlg->fontMetrics().height()));
  // The text's rectangle runs from the left edge to x, so it widens as the marquee moves on: at x
  // = 10 it is 10 wide.
  EXPECT_EQ(dlg->m_pMarquee->TextRect(10), QRect(0, 10, 10, dlg->fontMetrics().height()));
  dlg->RedrawMarquee();
  EXPECT_EQ(dlg->m_bMarqueeRedraw, 1);
  // A requested redraw is served by the next tick, which clears the flag again.
  dlg->FireTimer(ID_TIMER_MARQUEE);
  EXPECT_EQ(dlg->m_bMarqueeRedraw, 0);
  EXPECT_EQ(CMarquee::StepX(1170), 1175);
  // The last position kept is W - 105, here 1280 - 105 = 1175; one pixel more goes back to 0.
  EXPECT_EQ(CMarquee::WrapX(1175, 1280), 1175);
  EXPECT_EQ(CMarquee::WrapX(1176, 1280), 0) << "past W - 105 it starts again";
  EXPECT_EQ(CMarquee::kTextColor, 0x804000u);

  // The next tick moves x to 605, which is why the search for the text below stops at that column.
  dlg->m_nMarqueeX = 600;
  dlg->show();
  dlg->FireTimer(ID_TIMER_MARQUEE);
  Shot(dlg.get(), "marquee");
  // The text is drawn somewhere in the strip left of x, in a colour that
  // reads on the skin's dark title strip: the blue, lightened as needed.
  const QColor text = dlg->m_pMarquee->TextColor();
  QImage strip = dlg->grab(QRect(0, 10, 800, dlg->fontMetrics().height())).toImage();
  bool drawn = false;
  // One pixel of exactly the text colour is enough. Blended pixels at the edges of the letters do
  // not match and are passed over.
  for (int y = 0; y < strip.height() && !drawn; ++y)
    for (int x = 0; x < 605 && !drawn; ++x) drawn = strip.pixelColor(x, y) == text;
  EXPECT_TRUE(drawn);
  const QColor ground = strip.pixelColor(760, strip.height() / 2);  // well right of the text
  // A ratio of 4.5 is the usual accessibility minimum for text of normal size.
  EXPECT_GE(kavo::ui::ContrastRatio(text, ground), 4.5)
      << text.name().toStdString() << " on " << ground.name().toStdString();
  EXPECT_GT(text.blue(), text.red()) << "still the caption's blue";
}

TEST_F(FrameTest, RecordAllFlipsEveryStrategy) {
  std::string logPath = kavo::test::MakeTempDir("reclog") + "clientlog.txt";
  OpenLog(logPath.c_str());
  // With no strategy there is nothing to switch: the state stays off and the log says why.
  dlg->OnDefaultRec();
  EXPECT_EQ(dlg->m_bAllRecording, 0);
  EXPECT_NE(kavo::test::ReadFile(logPath).find("CLumoraDlg::OnDefaultRec():g_lstRecSchemeInfo.size()==0"),
            std::string::npos);

  // One strategy is on and one off, which tells switching all on from inverting each. The first
  // press turns both on, the second turns both off, and the tooltip follows.
  auto* on = new RecSchemeInfo;
  auto* off = new RecSchemeInfo;
  on->OnOff = 1;
  g_lstRecSchemeInfo = {on, off};
  dlg->OnDefaultRec();
  EXPECT_EQ(on->OnOff, 1);
  EXPECT_EQ(off->OnOff, 1);
  EXPECT_EQ(dlg->m_bAllRecording, 1);
  EXPECT_EQ(dlg->m_pVideoToolbarDlg->m_btnDefaultRec->TipText(), LoadString(332));
  dlg->OnDefaultRec();
  EXPECT_EQ(on->OnOff, 0);
  EXPECT_EQ(off->OnOff, 0);
  EXPECT_EQ(dlg->m_pVideoToolbarDlg->m_btnDefaultRec->TipText(), LoadString(318));
  // The log is closed before it is read back, so that the lines written so far are in the file.
  CloseLog();
  const std::string log = kavo::test::ReadFile(logPath);
  EXPECT_NE(log.find("CLumoraDlg::OnDefaultRec(): Begin..."), std::string::npos);
  EXPECT_NE(log.find("CLumoraDlg::OnDefaultRec(): End."), std::string::npos);
  // The list does not own its strategies, so they are deleted here before it is cleared.
  for (RecSchemeInfo* s : g_lstRecSchemeInfo) delete s;
  g_lstRecSchemeInfo.clear();
}

TEST_F(FrameTest, TalkAndSoundRules) {
  EXPECT_EQ(dlg->CheckTalkBusy(), 0);
  // Each talk flag is set alone and cleared before the next, so every -1 comes from a single
  // window: the map's, the alarm's, then the video manager's.
  dlg->m_pMapManagerDlg->m_pMapDlg->m_pMapVideoDlg->m_pVideoWnd->m_bTalkOn = 1;
  EXPECT_EQ(dlg->CheckTalkBusy(), -1);
  dlg->m_pMapManagerDlg->m_pMapDlg->m_pMapVideoDlg->m_pVideoWnd->m_bTalkOn = 0;
  dlg->m_pAlmActDlg->m_pVideoWnd->m_bTalkOn = 1;
  EXPECT_EQ(dlg->CheckTalkBusy(), -1);
  dlg->m_pAlmActDlg->m_pVideoWnd->m_bTalkOn = 0;
  dlg->m_pVideoManagerDlg->m_bTalkOn = 1;
  EXPECT_EQ(dlg->CheckTalkBusy(), -1);
  dlg->m_pVideoManagerDlg->m_bTalkOn = 0;

  EXPECT_EQ(dlg->CloseAllSound(), -1) << "no sound open";
  ShowDevice(dlg->m_pAlmActDlg->m_pVideoWnd, "AlarmCam", "a1");
  dlg->m_pAlmActDlg->m_pVideoWnd->m_bSoundOn = 1;
  // Disabled on purpose, so that finding it enabled below shows that closing the sound reset the
  // controls.
  kavo::GetDlgItem(dlg->m_pAlmActDlg, 1021)->setEnabled(false);
  // The return value and the effect differ: the alarm window's sound is switched off, yet the
  // result is -1 because no video manager had sound open.
  EXPECT_EQ(dlg->CloseAllSound(), -1) << "only a video manager's sound counts";
  EXPECT_EQ(dlg->m_pAlmActDlg->m_pVideoWnd->m_bSoundOn, 0);
  EXPECT_TRUE(kavo::GetDlgItem(dlg->m_pAlmActDlg, 1021)->isEnabled());
  EXPECT_EQ(static_cast<QAbstractButton*>(kavo::GetDlgItem(dlg->m_pAlmActDlg, 1307))->text(), LoadString(241));
  dlg->m_pVideoManagerDlg->m_bSoundOn = 1;
  EXPECT_EQ(dlg->CloseAllSound(), 0);
  EXPECT_EQ(dlg->m_pVideoManagerDlg->m_bSoundOn, 0);
}

TEST_F(FrameTest, ARestoredWindowIsDraggedByItsBody) {
  auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
    // The local position is worked out anew for each event, since the window may have moved after
    // the one before.
    const QPoint local = dlg->mapFromGlobal(global);
    // In Qt a move event names no button as its cause; the buttons still held are passed
    // separately.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(dlg.get(), &e);
  };
  dlg->show();
  send(QEvent::MouseButtonPress, QPoint(600, 5), Qt::LeftButton);
  send(QEvent::MouseMove, QPoint(640, 25), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, QPoint(640, 25), Qt::NoButton);
  EXPECT_EQ(dlg->pos(), QPoint(0, 0)) << "a maximised window stays put";

  dlg->OnBnClickedBtnMax();
  // Taken after restoring, so the distance measured is that of the drag alone: (640, 25) - (600,
  // 5) = (40, 20).
  const QPoint start = dlg->pos();
  send(QEvent::MouseButtonPress, start + QPoint(600, 5), Qt::LeftButton);
  send(QEvent::MouseMove, start + QPoint(640, 25), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, start + QPoint(640, 25), Qt::NoButton);
  EXPECT_EQ(dlg->pos(), start + QPoint(40, 20));

  dlg->m_pPageDlg->Tab(5)->click();  // the TV wall: letting go ends its monitor drawing
  TvWallModel& wall = dlg->m_pTVWallManager->GridView()->Model();
  ASSERT_FALSE(wall.Cells().empty());
  // A copy, so the coordinates stay good whatever the drawing does to the model's cells.
  const WallBox cell = wall.Cells()[0];
  const size_t monitors = wall.Monitors().size();
  // Start and end lie one pixel apart in the same cell, so the finished drawing covers just that
  // cell.
  wall.BeginDraw(cell.l + 2, cell.t + 2);
  ASSERT_TRUE(wall.MoveDraw(cell.l + 3, cell.t + 3)) << "a drag inside the first cell";
  // Press and release fall on the same point of the frame, so the window is not dragged; only
  // letting go is left to end the drawing.
  send(QEvent::MouseButtonPress, dlg->pos() + QPoint(600, 5), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, dlg->pos() + QPoint(600, 5), Qt::NoButton);
  EXPECT_FALSE(wall.Drawing());
  EXPECT_EQ(wall.Monitors().size(), monitors + 1) << "the drawing ended as a one-cell monitor";
}

TEST_F(FrameTest, MinimiseAndTheWindowStates) {
  dlg->show();
  dlg->OnBnClickedBtnMin();
  EXPECT_EQ(dlg->m_bMinimized, 1);
  // The state is changed through the window itself, not through a button, so the flag has to
  // follow window state changes from outside as well.
  dlg->setWindowState(Qt::WindowNoState);
  EXPECT_EQ(dlg->m_bMinimized, 0) << "restoring clears it";
  dlg->setWindowState(Qt::WindowMinimized);
  EXPECT_EQ(dlg->m_bMinimized, 1);
}

}  // namespace

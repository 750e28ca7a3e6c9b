// Every text the operator reads must fit its control: the real program's
// windows in the language the settings choose (English, Russian, both
// Chinese), walked widget by widget and measured with each control's own
// font. Run under a window manager with KAVO_SCREENSHOT_DIR set, it also
// leaves a picture of each window as it stands on the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "alarms/CAlarmListDlg.h"
#include "alarms/CAlmActDlg.h"
#include "app/CLoginDlg.h"
#include "app/CLumoraDlg.h"
#include "core/AppInit.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "devices/CHDDStatusDlg.h"
#include "devices/CSettingDevInfoDlg.h"
#include "devices/DevPageModel.h"
#include "playback/CSearchRecDlg.h"
#include "ptz/CPTZDlg.h"
#include "settings/CAddPatrolDlg.h"
#include "settings/CConfigPatrol.h"
#include "settings/CDlgRemoteConfig.h"
#include "settings/CSettingMaintDlg.h"
#include "settings/CSysSettingDlg.h"
#include "settings/RemoteConfigLibs.h"
#include "sys/DialogService.h"
#include "sys/DlgItems.h"
#include "sys/MsgTarget.h"
#include "sys/RegistryStore.h"
#include "sys/StringTable.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/settings/SimulatedRecorder.h"
#include "tests/support/TextFit.h"
#include "ui/CGdipButton.h"
#include "ui/CReportCtrl.h"
#include "ui/CResMsgDlg.h"
#include "ui/CTransparentStatic.h"
#include "ui/SkinTheme.h"

namespace {

using kavo::test::CutTexts;

// Lets the event loop run until `done` or a deadline.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < timeoutMs) PumpMessages(20);
  return done();
}

// The strongest contrast between any pixel of `area` and the pixel most
// common there (the ground): what a text or a mark stands out by.
double StrongestContrast(const QImage& image, const QRect& area) {
  std::map<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
  if (counts.empty()) return 0;
  const QColor ground(
      std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
  double best = 1;
  for (const auto& [rgb, n] : counts) best = std::max(best, kavo::ui::ContrastRatio(QColor(rgb), ground));
  return best;
}

// A language as the settings name it, on a screen of an operator's desk.
struct Desk {
  const char* language;
  int width, height;
};

void PrintTo(const Desk& d, std::ostream* os) { *os << d.language << " " << d.width << "x" << d.height; }

class TextFit : public ::testing::TestWithParam<Desk> {
 protected:
  void SetUp() override {
    kavo::ui::ApplySkin();
    std::filesystem::create_directories(GetAppPath() + "Config");
    // The language as an installed program keeps it.
    const std::string key = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kavo";
    kavo::RegistryStore::CreateKey(key);
    kavo::RegistryStore::WriteValue(key, "Language", GetParam().language);
    AppInit();
    kavo::SelectLanguage(g_nLanguage);
    remotecfg::LoadLibrariesFrom(remotecfg::ProgramFolder());
    previous = kavo::SetMsgBoxHandler([](const kavo::MsgBoxRequest&) { return kavo::MsgBoxAnswer::Ok; });
  }
  void TearDown() override {
    if (dlg) app_test::CloseMainWindow(dlg);
    kavo::SetMsgBoxHandler(previous);
    kavo::SelectLanguage(0);
    g_nLanguage = 0;
  }

  // Walks a window as it shows now; a picture of the screen goes beside the others.
  void Expect(QWidget* window, const std::string& name) {
    QApplication::processEvents();
    const auto cuts = CutTexts(window);
    EXPECT_TRUE(cuts.empty()) << name << " in " << GetParam().language << " on " << GetParam().width << "x"
                              << GetParam().height << ":\n"
                              << kavo::test::Format(cuts);
    Shot(window, name);
  }
  void Shot(QWidget* window, const std::string& name) {
    const char* dir = std::getenv("KAVO_SCREENSHOT_DIR");
    if (!dir) return;
    QApplication::processEvents();
    std::string language = GetParam().language;
    for (char& c : language) c = c == ' ' ? '-' : static_cast<char>(std::tolower(c));
    language += "-" + std::to_string(GetParam().width);
    const QString file =
        QString("%1/%2-%3.png").arg(dir, QString::fromStdString(language), QString::fromStdString(name));
    // On a real screen the window manager's frame shows too, around the
    // window's own picture.
    QWidget* top = window->window();
    QImage picture = top->grab().toImage();
    QScreen* screen = top->screen();
    if (QGuiApplication::platformName() == "xcb" && screen) {
      QTest::qWait(150);  // the frame's own repaint
      const QRect frame = top->frameGeometry();
      QImage framed = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
      QPainter painter(&framed);
      painter.drawImage(top->geometry().topLeft() - frame.topLeft(), picture);
      picture = framed;
    }
    picture.save(file);
  }
  void StartMainWindow() {
    app_test::PrepareMainWindow();
    // The main window takes the screen's size as the start-up measured it.
    g_nScreenWidth = GetParam().width;
    g_nScreenHeight = g_nMainWndHeight = GetParam().height;
    pages_test::GrantAll();
    g_nCurPage = 0;
    g_nCfgPage = -1;
    kavo::CopyField(g_szCurUserName, "admin");
    dlg = std::make_unique<CLumoraDlg>();
    dlg->OnInitDialog();
    dlg->show();
    QApplication::processEvents();
  }
  void ClickTab(int k) {
    dlg->m_pPageDlg->Tab(k)->click();
    QApplication::processEvents();
  }
  void ClickBar(int id) {
    dlg->m_pCfgManagerDlg->m_pConfigToolDlg->Button(id)->click();
    QApplication::processEvents();
  }

  kavo::MsgBoxHandler previous;
  std::unique_ptr<CLumoraDlg> dlg;
};

TEST_P(TextFit, LoginAndLockBoxes) {
  struct Box {
    BOOL verifyOnly, unlock;
    const char* name;
  } boxes[] = {{FALSE, FALSE, "login"}, {TRUE, TRUE, "unlock"}, {TRUE, FALSE, "exit-password"}};
  kavo::CopyField(g_szCurUserName, "admin");
  for (const Box& b : boxes) {
    CLoginDlg box(nullptr, b.verifyOnly, b.unlock);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    Expect(&box, b.name);
    if (!b.verifyOnly) {
      // The box with the login server's fields shown.
      auto* server = kavo::GetDlgItem(&box, 1011);
      ASSERT_TRUE(server);
      server->show();
      Expect(&box, "login-server");
    }
  }
}

TEST_P(TextFit, MainWindowPages) {
  StartMainWindow();
  Expect(dlg.get(), "preview");
  // The PTZ panel as a camera's window opens it, each of its pages, and the alarm list.
  dlg->m_pPTZDlg->ShowPanel();
  // Its first show changes its window flags, which hides it again; the
  // panel's own painting and showing are mended elsewhere.
  QApplication::processEvents();
  if (!dlg->m_pPTZDlg->isVisible()) dlg->m_pPTZDlg->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg->m_pPTZDlg));
  auto* ptzPages = dlg->m_pPTZDlg->findChild<QTabWidget*>();
  ASSERT_TRUE(ptzPages);
  for (int i = 0; i < ptzPages->count(); ++i) {
    ptzPages->setCurrentIndex(i);
    Expect(dlg->m_pPTZDlg, "ptz-" + std::to_string(i + 1));
  }
  dlg->m_pPTZDlg->hide();
  dlg->m_btnAlarm->click();
  // The alarm pane with an alarm of every kind a device reports.
  for (UINT type : {403u, 404u, 405u, 406u, 407u, 408u, 409u, 410u, 411u, 414u, 415u, 416u, 417u, 418u, 419u, 436u}) {
    CReportCtrl* list = dlg->m_pAlarmListDlg->m_lstAlarm;
    const int row = list->AddRow(0, "Front Gate Camera");
    list->SetCellText(row, 1, LoadString(type));
    list->SetCellText(row, 2, "2026-12-25 12:00:01");
  }
  dlg->m_pAlarmListDlg->FitColumnsToRows();
  Expect(dlg.get(), "preview-alarms");
  dlg->m_btnAlarm->click();

  const struct {
    int tab;
    const char* name;
  } pages[] = {{2, "record-search"}, {3, "alarm-search"}, {5, "tv-wall"}, {6, "map"}};
  for (const auto& p : pages) {
    ClickTab(p.tab);
    Expect(dlg.get(), p.name);
  }
  // The record list while a download runs: the download button shows its stop caption.
  ClickTab(2);
  CSearchRecDlg* records = dlg->m_pSearchRecDlg;
  records->LockSearch(true);
  Expect(dlg.get(), "record-search-downloading");
  records->LockSearch(false);
  // Playing by time, with a recorder chosen for the download by time.
  static_cast<QAbstractButton*>(records->Ctrl(CSearchRecDlg::IDC_BTN_PLAY_BY_TIME))->click();
  static_cast<CTransparentStatic*>(records->Ctrl(CSearchRecDlg::IDC_DL_DEVICE))->SetTextW("NVR-7_Front Door");
  Expect(dlg.get(), "record-search-by-time");
  ClickTab(5);
  dlg->m_pDrawTVwallDlg->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg->m_pDrawTVwallDlg));
  Expect(dlg->m_pDrawTVwallDlg, "tv-wall-layout");
  dlg->m_pDrawTVwallDlg->hide();

  // The program's message box, left open as an operator reads it.
  const kavo::MsgBoxHandler answering = kavo::SetMsgBoxHandler(nullptr);
  const kavo::MsgBoxHandler fallback = kavo::SetFallbackMsgBoxHandler(nullptr);
  const struct {
    int text;
    const char* name;
  } messages[] = {{1497, "message-box"}, {1443, "message-box-short"}};
  for (const auto& m : messages) {
    dlg->m_pResMsgDlg->ShowMessage(LoadString(m.text));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg->m_pResMsgDlg));
    Expect(dlg->m_pResMsgDlg, m.name);
    dlg->m_pResMsgDlg->hide();
  }
  kavo::SetFallbackMsgBoxHandler(fallback);
  kavo::SetMsgBoxHandler(answering);
}

TEST_P(TextFit, ConfigurationManager) {
  StartMainWindow();
  ClickTab(4);
  const struct {
    int button;
    const char* name;
  } pages[] = {{CConfigToolDlg::IDC_BTN_DEV_MANAGE, "config-devices"},
               {CConfigToolDlg::IDC_BTN_USER_MANAGE, "config-users"},
               {CConfigToolDlg::IDC_BTN_REC_MANAGE, "config-records"},
               {CConfigToolDlg::IDC_BTN_REMOTE_CONFIG, "config-remote"},
               {CConfigToolDlg::IDC_BTN_REMOTE_MAINT, "config-maintenance"}};
  for (const auto& p : pages) {
    ClickBar(p.button);
    Expect(dlg.get(), p.name);
  }
  // The recording strategy's own page, as its Detail button opens it.
  ClickBar(CConfigToolDlg::IDC_BTN_REC_MANAGE);
  dlg->m_pCfgManagerDlg->m_btnDetail->click();
  QApplication::processEvents();
  ASSERT_TRUE(dlg->m_pCfgManagerDlg->m_pSettingRecordDlg->isVisible());
  Expect(dlg.get(), "config-records-detail");
  // The bar's Disk Status box with a long mount point.
  CHDDStatusDlg disks(dlg.get());
  HDDSpaceInfo disk{};
  kavo::CopyField(disk.szRoot, "/media/recordings/front-building");
  disk.nTotalBytes = 4000ull << 30;
  disk.nTotalFreeBytes = disk.nFreeBytesToCaller = 1234ull << 30;
  disks.FillDiskList({disk});
  disks.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&disks));
  Expect(&disks, "config-disk-status");
  disks.hide();
  // The device form for a recorder (its configuration port), and the count
  // of a search that found many devices.
  ClickBar(CConfigToolDlg::IDC_BTN_DEV_MANAGE);
  CSettingDevInfoDlg* devices = dlg->m_pCfgManagerDlg->m_pSettingDevInfoDlg;
  auto* type = static_cast<QComboBox*>(devices->Ctrl(IDC_COMBO_DEV_TYPE));
  for (int i = 0; i < type->count(); ++i) {
    type->setCurrentIndex(i);
    devices->OnCbnSelchangeComboDevType();
    QApplication::processEvents();
    Expect(dlg.get(), "config-devices-type-" + std::to_string(i + 1));
  }
  static_cast<CTransparentStatic*>(devices->Ctrl(1301))->SetTextW(LoadString(9609).arg(1000));
  Expect(dlg.get(), "config-devices-count");
}

// The system configuration dialog (the gear's menu), each of its tabs, and
// the patrol page's own Add Patrol dialog in each of its layouts.
TEST_P(TextFit, SystemConfigurationAndPatrolDialogs) {
  StartMainWindow();
  dlg->OnSysConfig();
  CSysSettingDlg* system = dlg->m_pSysSettingDlg;
  ASSERT_TRUE(system && system->isVisible());
  for (int t = 0; t < system->TabBar()->count(); ++t) {
    system->TabBar()->setCurrentIndex(t);
    QApplication::processEvents();
    Expect(system, "system-" + std::to_string(t + 1));
    if (system->Page(CSysSettingDlg::kPatrol)->isVisible()) {
      CConfigPatrol* patrol = system->m_pConfigPatrol;
      for (int tab = 0; tab < patrol->m_tab->count(); ++tab) {
        patrol->m_tab->setCurrentIndex(tab);
        QApplication::processEvents();
        Expect(system, "system-patrol-" + std::to_string(tab + 1));
      }
      patrol->m_tab->setCurrentIndex(0);
      // A TV wall's tour offers every layout.
      CAddPatrolDlg add(1, 0, -1, patrol->m_lstPoint, system);
      add.show();
      for (int i = 0; i < 4; ++i) {
        add.m_radLayout[i]->click();
        QApplication::processEvents();
        Expect(&add, "add-patrol-" + std::to_string(i + 1));
      }
      add.hide();
    }
  }
  system->hide();
}

// The recorder's configuration window inside the remote configuration
// page, every page of its tree opened by a click.
TEST_P(TextFit, HaldenConfigPages) {
  settings_test::SimulatedRecorder recorder;
  std::string why;
  ASSERT_TRUE(recorder.Start(&why)) << why;
  StartMainWindow();
  ClickTab(4);
  ClickBar(CConfigToolDlg::IDC_BTN_REMOTE_CONFIG);
  CDlgRemoteConfig* page = dlg->m_pCfgManagerDlg->m_pDlgRemoteConfig;
  DevInfo nvr = MakeZeroDevInfo();
  kavo::CopyField(nvr.DevName, "Recorder");
  kavo::CopyField(nvr.DevId, "127.0.0.1");
  kavo::CopyField(nvr.IPAddr, "127.0.0.1");
  nvr = recorder.Device(nvr);
  page->ShowConfig(&nvr);
  ASSERT_EQ(page->m_bLibUIOpen, 1);
  QTreeView* tree = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    tree = page->findChild<QTreeView*>();
    return tree && tree->isVisible();
  }));
  tree->expandAll();
  std::vector<QModelIndex> items;
  for (std::vector<QModelIndex> pending{QModelIndex()}; !pending.empty();) {
    const QModelIndex parent = pending.back();
    pending.pop_back();
    for (int row = tree->model()->rowCount(parent) - 1; row >= 0; --row) {
      const QModelIndex index = tree->model()->index(row, 0, parent);
      if (tree->model()->rowCount(index) > 0) pending.push_back(index);
      else items.push_back(index);
    }
  }
  ASSERT_GE(items.size(), 8u) << "the leaves of the page tree";
  int n = 0;
  for (const QModelIndex& index : items) {
    tree->scrollTo(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
    PumpUntil([] { return false; }, 300);  // the page asks the recorder and fills itself
    Expect(dlg.get(), "halden-" + std::to_string(++n));
    // The week's schedule shows all its half hours at once.
    for (QTableView* grid : page->findChildren<QTableView*>())
      if (grid->isVisible() && grid->objectName() == "2160")
        EXPECT_LE(grid->horizontalHeader()->length(), grid->viewport()->width()) << "the evening hours in view";
  }
  // Inside the program too an empty box is an empty box, not a black
  // square, and the tree's arrows stand out from the tree.
  QCheckBox* empty = nullptr;
  for (QCheckBox* box : page->findChildren<QCheckBox*>())
    if (!box->isChecked()) empty = box;
  ASSERT_TRUE(empty) << "an unticked box on the library's pages";
  QStyleOptionButton opt;
  opt.initFrom(empty);
  const QRect mark = empty->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, empty);
  EXPECT_GT(QColor(empty->grab().toImage().pixel(mark.center())).lightnessF(), 0.5) << "the empty box is light";
  const QImage treeImage = tree->viewport()->grab().toImage();
  const QRect root = tree->visualRect(tree->model()->index(0, 0));
  EXPECT_GE(StrongestContrast(treeImage, QRect(0, root.top(), tree->indentation(), root.height())), 3.0)
      << "tree arrow";
  page->hide();
  recorder.Sim().Stop();
}

// Texts and marks stand out from what lies behind them, as the operator
// sees them on the dark skin and on HaldenConfig's pale pages.
TEST_P(TextFit, TextsAndMarksReadOnTheirGround) {
  constexpr double kReadable = 3.0;
  StartMainWindow();
  // The alarm linkage window: a row whose camera is shown, one that waits.
  CAlmActDlg* linkage = dlg->m_pAlmActDlg;
  const int seen = linkage->m_lstAlarm->AddRow(0, "Gate");
  const int waiting = linkage->m_lstAlarm->AddRow(1, "Yard");
  for (int c = 0; c < 3; ++c) {
    linkage->m_lstAlarm->SetCellText(seen, c, "Gate 12:00:01");
    linkage->m_lstAlarm->SetCellText(waiting, c, "Yard 12:00:02");
    linkage->m_lstAlarm->SetCellTextColor(seen, c, RGB(0, 0, 0));
    linkage->m_lstAlarm->SetCellTextColor(waiting, c, RGB(255, 0, 0));
  }
  linkage->show();
  QApplication::processEvents();
  const QImage list = linkage->m_lstAlarm->viewport()->grab().toImage();
  for (int row : {seen, waiting})
    EXPECT_GE(StrongestContrast(list, linkage->m_lstAlarm->visualItemRect(linkage->m_lstAlarm->item(row, 0))),
              kReadable)
        << "alarm linkage row " << row;
  Expect(linkage, "alarm-linkage");
  linkage->hide();

  // The maintenance page's select-all and invert boxes.
  ClickTab(4);
  ClickBar(CConfigToolDlg::IDC_BTN_REMOTE_MAINT);
  CSettingMaintDlg* maint = dlg->m_pCfgManagerDlg->m_pSettingMaintDlg;
  const QImage maintPage = maint->grab().toImage();
  for (QCheckBox* box : {maint->m_chkAll, maint->m_chkInvert}) {
    QStyleOptionButton opt;
    opt.initFrom(box);
    opt.text = box->text();
    const QRect text = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, box).translated(box->pos());
    EXPECT_GE(StrongestContrast(maintPage, text), kReadable) << box->text().toStdString();
  }

  // The device page: its labels, and the device count that was a white square.
  ClickBar(CConfigToolDlg::IDC_BTN_DEV_MANAGE);
  CSettingDevInfoDlg* devices = dlg->m_pCfgManagerDlg->m_pSettingDevInfoDlg;
  const QImage devPage = devices->grab().toImage();
  for (int id : {1126, 1127, 1279, 1397, 1398, 1399})
    EXPECT_GE(StrongestContrast(devPage, devices->Ctrl(id)->geometry()), kReadable) << id;
  const QRect count = devices->Ctrl(1301)->geometry();
  EXPECT_LT(QColor(devPage.pixel(count.center())).lightnessF(), 0.5) << "the count sits on the page's own ground";
}

// Each language on the smallest screen the main window is laid out for, on
// the common large one, and on the size the pages were drawn for.
INSTANTIATE_TEST_SUITE_P(
    Languages, TextFit,
    ::testing::Values(Desk{"English", 1024, 768}, Desk{"English", 1920, 1080}, Desk{"Traditional Chinese", 1024, 768},
                      Desk{"Traditional Chinese", 1920, 1080}, Desk{"Russian", 1280, 1024},
                      Desk{"Simplified Chinese", 1024, 768}, Desk{"Simplified Chinese", 1920, 1080}),
    [](const auto& info) {
      std::string name = info.param.language;
      name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
      return name + "_" + std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

}  // namespace

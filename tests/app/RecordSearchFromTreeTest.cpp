// The record search page of the real main window, reached as an operator
// reaches it: the page's tab, a click on a recorder's channel in the device
// tree, the channel's day on the timeline, a double click that plays it
// from a second, and the download by time; against devsim's recorder on
// loopback, in both interface languages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QTest>
#include <QTimeEdit>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/CLumoraDlg.h"
#include "app/CPageDlg.h"
#include "core/AppInit.h"
#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "devices/CDeviceListDlg.h"
#include "devices/CTreeCtrl.h"
#include "playback/CPlayBackTollBar.h"
#include "playback/CPlayBackWindows.h"
#include "playback/CSearchRecDlg.h"
#include "sdk/findra/FactoryLogin.h"
#include "sys/MsgTarget.h"
#include "sys/RegistryStore.h"
#include "sys/StringTable.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/devctl/DevctlSupport.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/playback/RecordPageInput.h"
#include "tests/rewo/RewoMedia.h"
#include "tests/support/TestSupport.h"
#include "ui/CReportCtrl.h"
#include "ui/CXImageButton.h"
#include "ui/SkinTheme.h"

namespace fs = std::filesystem;
using P = CSearchRecDlg;
using kavo::test::PageWindows;
using kavo::test::WaitUntil;

namespace {

// The interface language as the installer leaves it in the settings store.
void SetLanguageSetting(const char* name) {
  const std::string key = std::string("HKEY_LOCAL_MACHINE\\") + kUninstallKey;
  kavo::RegistryStore::CreateKey(key);
  kavo::RegistryStore::WriteValue(key, "Language", name);
}

// A recorder's records as the device page adds one: the node and its channels.
DevInfo RecorderRecord(CDevSim& sim, int channel) {
  DevInfo dev = MakeZeroDevInfo();
  std::snprintf(dev.DevId, sizeof dev.DevId, "%s", "NVR-7");
  std::snprintf(dev.DevName, sizeof dev.DevName, channel ? "Gate-%d" : "Gate", channel);
  std::snprintf(dev.GroupName, sizeof dev.GroupName, "%s", "Default");
  std::snprintf(dev.IPAddr, sizeof dev.IPAddr, "%s", sim.Address("nvr").c_str());
  std::snprintf(dev.LoginName, sizeof dev.LoginName, "%s", "admin");
  std::snprintf(dev.LoginPsw, sizeof dev.LoginPsw, "%s", findra::GetFactoryLogin().password.c_str());
  dev.PtzPort = sim.ControlPort("nvr");
  dev.DevType = DEV_TYPE_NVR;
  dev.CurNVRChannel = channel;
  dev.NVRChannels = 4;
  return dev;
}

class RecordSearchFromTree : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    folder = kavo::test::MakeTempDir("nvr-files");
    // A 12 s recording at every ten minutes from 08:00.
    const std::string source = folder + "080000-av.avi";
    ASSERT_FALSE(rewotest::MakeFfmpegFile(source, "h264", 12).empty());
    for (int i = 1; i < 12; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "%02d%02d00-av.avi", 8 + i / 6, (i % 6) * 10);
      fs::copy_file(source, folder + name, fs::copy_options::overwrite_existing);
    }
  }

  void SetUp() override {
    SetLanguageSetting(GetParam());
    ReadLanguageSetting();
    kavo::SelectLanguage(g_nLanguage);
    kavo::ui::ApplySkin();
    sim = devctl_test::StartDevSim(
        devctl_test::DevSimConfigText({{"nvr", "nvr", "127.0.0.4", "channels = 4\nrecord_folder = " + folder}}));
    ASSERT_TRUE(sim);
    app_test::PrepareMainWindow();
    g_nRightRecord = 1;
    g_lstDevGroupInfo.clear();
    DevGroupInfo group{};
    std::snprintf(group.GroupName, sizeof group.GroupName, "%s", "Default");
    g_lstDevGroupInfo.push_back(group);
    for (int channel = 0; channel <= 4; ++channel) g_lstDevInfo.push_back(RecorderRecord(*sim, channel));
    dlg = std::make_unique<CLumoraDlg>();
    dlg->OnInitDialog();
    dlg->show();
    dlg->FireTimer(ID_TIMER_INIT_DEVTREE);  // the device connections
    dlg->FireTimer(ID_TIMER_SHOW_DEVTREE);  // and the tree
  }

  void TearDown() override {
    if (dlg && dlg->m_pSearchRecDlg) dlg->m_pSearchRecDlg->StopAllReplay();
    app_test::CloseMainWindow(dlg);
    g_lstDevGroupInfo.clear();
    sim.reset();
    SetLanguageSetting("Simplified Chinese");
    ReadLanguageSetting();
    kavo::SelectLanguage(g_nLanguage);
  }

  void Shot(const std::string& name) { app_test::SaveScreenshot(dlg.get(), name + (g_nLanguage == 1 ? "-en" : "-zh")); }

  static std::string folder;
  std::unique_ptr<CDevSim> sim;
  std::unique_ptr<CLumoraDlg> dlg;
};
std::string RecordSearchFromTree::folder;

TEST_P(RecordSearchFromTree, AChannelClickedInTheTreeIsTheDeviceOfBothModesItsDayPlaysAndDownloads) {
  const DevInfo& channel2 = *std::next(g_lstDevInfo.begin(), 2);
  ASSERT_TRUE(WaitUntil([&] { return channel2.MirtelId > 0 && channel2.Online; }, 20000)) << "the recorder is online";
  QTest::mouseClick(dlg->m_pPageDlg->Tab(2), Qt::LeftButton);
  ASSERT_EQ(g_nCurPage, 1) << "the record search page is shown";
  CSearchRecDlg* page = dlg->m_pSearchRecDlg;
  CTreeCtrl* tree = dlg->m_pDeviceListDlg->Tree();
  dlg->RefreshDevTree();
  auto click = [&](const std::string& text) {
    HTREEITEM item = app_test::FindTreeItem(tree, text);
    ASSERT_TRUE(item) << "the tree lists " << text;
    tree->scrollToItem(item);
    const QRect rect = tree->visualItemRect(item);
    ASSERT_FALSE(rect.isEmpty()) << text << " is visible under its recorder";
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
  };

  // By file: the channel clicked becomes the device of the next search.
  ASSERT_NO_FATAL_FAILURE(click("Gate-3"));
  EXPECT_EQ(static_cast<QLabel*>(page->Ctrl(P::IDC_DEVICE_NAME))->text(), "Gate-3") << "the page names it";

  // By time: the channel clicked gets a timeline row with its day.
  QTest::mouseClick(static_cast<QAbstractButton*>(page->Ctrl(P::IDC_BTN_PLAY_BY_TIME)), Qt::LeftButton);
  ASSERT_EQ(page->m_bPlayByTime, 1);
  const QDate day = static_cast<QDateEdit*>(page->Ctrl(P::IDC_DAY))->date();
  const std::string ymd = day.toString("yyyyMMdd").toStdString();

  ASSERT_NO_FATAL_FAILURE(click("Gate-2"));
  ASSERT_TRUE(sim->Journal().WaitFor("Time=\"" + ymd + "\"", 15000)) << "the recorder is asked for the day";
  EXPECT_GE(sim->Journal().Count("ChannelId=\"2\""), 1u) << "for that channel";

  // The day shows on the channel's row: recorded minutes from 08:00 in the schedule colour.
  CPlayBackTollBar* bar = page->m_pTimeBar;
  ASSERT_TRUE(WaitUntil(
      [&] {
        QApplication::processEvents();
        return page->m_rows.Row(0).dayInfo.minuteMap[8 * 60] == kMapSchedule;
      },
      15000));
  bar->repaint();
  const int y = timebar::kRowsTop + timebar::kStripTop + (timebar::kBarTop + timebar::kBarBottom) / 2;
  auto xOf = [&](int second) { return timebar::kNameWidth + second * timebar::BarWidth(bar->width()) / 86400; };
  const QImage strip = bar->grab().toImage();
  const QRgb empty = strip.pixel(xOf(3 * 3600), y);
  int marked = 0;  // pixels of 08:00 to 10:00 in another colour than an empty hour's
  for (int x = xOf(8 * 3600); x <= xOf(10 * 3600); ++x) marked += strip.pixel(x, y) != empty;
  EXPECT_GE(marked, 6) << "the recorded minutes stand out on the row";
  EXPECT_EQ(strip.pixel(xOf(5 * 3600), y), empty) << "an hour without recordings does not";
  Shot("record-search-nvr-day");

  // The download by time of six seconds of the channel: an MP4 of that length.
  static_cast<QTimeEdit*>(page->Ctrl(P::IDC_DL_START))->setTime(QTime(8, 0, 0));
  static_cast<QTimeEdit*>(page->Ctrl(P::IDC_DL_END))->setTime(QTime(8, 0, 6));
  QTest::mouseClick(static_cast<QAbstractButton*>(page->Ctrl(P::IDC_BTN_DL_BY_TIME)), Qt::LeftButton);
  ASSERT_GT(page->m_lByTimeId, 0) << "the download started";
  ASSERT_TRUE(WaitUntil(
      [&] {
        QApplication::processEvents();
        return page->m_lByTimeId == 0;
      },
      20000));
  const std::string file = page->m_strRecordRoot + "/NVR-7_Gate-2/Remotion/" + ymd + "_080000-080006.mp4";
  ASSERT_TRUE(fs::exists(file)) << file;
  const long ms = rewotest::ProbeDurationMs(file);
  EXPECT_GE(ms, 5000);
  EXPECT_LE(ms, 6500);

  // A double click on the row plays the channel from that second in a window.
  const int landed = kavo::test::DoubleClickRow(bar, 0, 8 * 3600 + 60);
  ASSERT_GE(landed, 8 * 3600);
  char start[32];
  std::snprintf(start, sizeof start, "nvr replay ch=2 start=%s%02d", ymd.c_str(), landed / 3600);
  EXPECT_TRUE(sim->Journal().WaitFor(start, 10000)) << "the recorder is asked to play the channel";
  CPlayBackWindows* windows = PageWindows(page);
  ASSERT_NE(windows, nullptr);
  const int w = page->m_rows.Row(0).window;
  ASSERT_GE(w, 0);
  ASSERT_TRUE(WaitUntil(
      [&] {
        QApplication::processEvents();
        return kavo::test::PictureColours(windows->Player(w)->Window()) > 20;
      },
      20000))
      << "the window shows the recorder's pictures";
  Shot("record-search-nvr-playing");
}

INSTANTIATE_TEST_SUITE_P(Languages, RecordSearchFromTree, ::testing::Values("Simplified Chinese", "English"),
                         [](const auto& info) { return std::string(info.index == 0 ? "Chinese" : "English"); });

}  // namespace

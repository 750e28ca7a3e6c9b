// The clip cutter as the operator reaches it: the real main window with its
// real hosts, the record page found by its tab, a local recording (written
// by our own AVI writer under a storage path without a trailing '/')
// searched and played in a real playback window, the cut button clicked and
// the dialog driven by input events. The clip is checked by ffprobe; a cut
// onto a full volume or from a damaged source says it failed and leaves no
// file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>

#include "app/CLumoraDlg.h"
#include "app/CPageDlg.h"
#include "core/AppUtils.h"
#include "playback/CSearchRecDlg.h"
#include "playback/IPlaybackWindows.h"
#include "recording/CCropDlg.h"
#include "sys/DialogService.h"
#include "sys/StringTable.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/playback/RecordTree.h"
#include "tests/support/TestSupport.h"
#include "ui/CReportCtrl.h"
#include "ui/CXImageButton.h"
#include "ui/FilePickers.h"

namespace fs = std::filesystem;
using searchtest::Device;
using searchtest::RecordTree;
using P = CSearchRecDlg;

namespace {

const QDate kDay(2026, 12, 18);
constexpr int kFps = 25, kSeconds = 8;

std::vector<std::string> Clips(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().filename().string().rfind("crop_", 0) == 0) out.push_back(e.path().string());
  return out;
}

// What ffmpeg says while decoding a whole file ("" when it says nothing).
std::string DecodeErrors(const std::string& file) {
  return rectest::Run("ffmpeg -nostdin -v error -i '" + file + "' -f null - 2>&1");
}

class ClipFromMainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::PrepareMainWindow();
    g_nCurPage = 0;
    g_nLanguage = 1;
    kavo::SelectLanguage(1);
    g_nRightRecord = 1;
    tree = std::make_unique<RecordTree>();
    dayFolder = tree->Folder("disk1", "Hall", "Schedule", kDay.year(), kDay.month(), kDay.day());
    source = dayFolder + "/080000-vv-1.avi";
    ASSERT_TRUE(rectest::WriteAviRecording(source, "libx264", false, kFps, kSeconds));
    hall = Device(DEV_TYPE_IPC, "Hall", "127.0.1.50", "", "ID-50");
    tree->AddStrategy({"disk1"}, {hall});
    g_lstDevInfo.push_back(hall);
    told.clear();
    kavo::SetMsgBoxHandler([this](const kavo::MsgBoxRequest& r) {
      told.push_back(r.text);
      return kavo::MsgBoxAnswer::Ok;
    });
    dlg = std::make_unique<CLumoraDlg>();
    dlg->OnInitDialog();
    dlg->show();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    kavo::SetMsgBoxHandler(nullptr);
    kavo::ui::SetPickHandler(nullptr);
    app_test::CloseMainWindow(dlg);
    tree.reset();
  }

  CSearchRecDlg* Page() const { return dlg->m_pSearchRecDlg; }
  template <class T = QWidget>
  T* C(int id) const {
    return static_cast<T*>(Page()->Ctrl(id));
  }

  // The record tab, the device, the day's files, and the first one played.
  void PlayTheRecording() {
    QTest::mouseClick(dlg->m_pPageDlg->Tab(2), Qt::LeftButton);
    ASSERT_TRUE(Page()->isVisible()) << "the record tab shows the record page";
    dlg->OnDevTreeSelDev(&hall);  // what a click on the device in the tree does
    C<QDateTimeEdit>(P::IDC_TIME_FROM)->setDateTime(QDateTime(kDay, QTime(0, 0, 0)));
    C<QDateTimeEdit>(P::IDC_TIME_TO)->setDateTime(QDateTime(kDay, QTime(23, 59, 59)));
    QTest::mouseClick(C(P::IDC_BTN_QUERY), Qt::LeftButton);
    ASSERT_TRUE(kavo::test::WaitUntil([this] { return !Page()->LocalSearching(); }));
    ASSERT_EQ(Page()->m_pList->GetItemCount(), 1);
    const QRect row = Page()->m_pList->visualItemRect(Page()->m_pList->item(0, 0));
    QTest::mouseClick(Page()->m_pList->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QTest::mouseDClick(Page()->m_pList->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    ASSERT_TRUE(kavo::test::WaitUntil([this] { return Page()->PlaybackWindows().IsPlaying(Page()->m_nCurWnd); }))
        << "the selected window plays the recording";

    ASSERT_EQ(Page()->PlaybackWindows().WindowFile(Page()->m_nCurWnd), source);
  }

  // Clicks the page's cut button and, in the dialog it opens, runs `inDialog`
  // before closing it with Cancel.
  void InCutDialog(const std::function<void(CCropDlg&)>& inDialog) {
    bool opened = false;
    QTimer::singleShot(0, [&] {
      ASSERT_TRUE(
          kavo::test::WaitUntil([] { return dynamic_cast<CCropDlg*>(QApplication::activeModalWidget()) != nullptr; },
                                10000));
      auto* crop = dynamic_cast<CCropDlg*>(QApplication::activeModalWidget());
      opened = true;
      inDialog(*crop);
      QTest::mouseClick(crop->findChild<QPushButton*>("2"), Qt::LeftButton);
    });
    QTest::mouseClick(C(P::IDC_BTN_CLIP), Qt::LeftButton);
    ASSERT_TRUE(opened) << "the cut button opens the clip cutter";
  }

  static void Cut(CCropDlg& crop, QTime from, QTime to) {
    crop.StartEdit()->setTime(from);
    crop.EndEdit()->setTime(to);
    QTest::mouseClick(crop.findChild<QPushButton*>(QString::number(CCropDlg::IDC_BTN_CUT)), Qt::LeftButton);
  }
  static void PickNext(const QString& answer) {
    kavo::ui::SetPickHandler([answer](const kavo::ui::PickRequest&) { return answer; });
  }

  std::unique_ptr<RecordTree> tree;
  std::unique_ptr<CLumoraDlg> dlg;
  std::string dayFolder, source;
  DevInfo hall{};
  std::vector<QString> told;
};

TEST_F(ClipFromMainWindowTest, ThePlayedRecordingIsCutIntoAClipEveryPlayerReads) {
  PlayTheRecording();
  ASSERT_TRUE(C(P::IDC_BTN_CLIP)->isVisible()) << "the cut button stands beside the mode buttons";
  EXPECT_TRUE(C(P::IDC_BTN_CLIP)->isEnabled());
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR")) dlg->grab().save(QString(dir) + "/record-page-cut.png");
  InCutDialog([&](CCropDlg& crop) {
    EXPECT_EQ(crop.Source(), source) << "the clip cutter opens on the file played";
    EXPECT_EQ(crop.Length(), kSeconds);
    if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR")) crop.grab().save(QString(dir) + "/clip-cutter.png");
    Cut(crop, QTime(0, 0, 2), QTime(0, 0, 5));
  });
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], LoadString(1502));
  const std::vector<std::string> clips = Clips(dayFolder);
  ASSERT_EQ(clips.size(), 1u) << "beside the recording";
  const auto probe = rectest::Probe(clips[0]);
  EXPECT_EQ(probe.count("error"), 0u);
  EXPECT_EQ(probe.at("codec_name"), "h264");
  EXPECT_EQ(probe.at("nb_read_frames"), std::to_string(3 * kFps + 1)) << "seconds 2 to 5, key frame to key frame";
  EXPECT_EQ(DecodeErrors(clips[0]), "");
}

// A cut that cannot be completed says so and leaves nothing that could pass
// for the clip: a volume that fills up during the cut, and a source whose
// index is damaged.
TEST_F(ClipFromMainWindowTest, ACutThatFailsSaysSoAndLeavesNoFile) {
  std::string why;
  const std::string full = kavo::test::MountSmallVolume("full", 64 * 1024, &why);
  if (full.empty()) GTEST_SKIP() << "a small volume is needed: " << why;
  ASSERT_GT(fs::file_size(source), 3 * 64 * 1024u) << "the clip does not fit";
  // The damaged source: the recording's index has lost its key-frame flags,
  // so that no second of it starts at a chunk.
  const std::string damagedFolder = kavo::test::MakeTempDir("damaged");
  const std::string damaged = damagedFolder + "080000-vv-1.avi";
  std::vector<uint8_t> bytes = rectest::ReadAll(source);
  const size_t idx1 = std::string(bytes.begin(), bytes.end()).rfind("idx1");
  ASSERT_NE(idx1, std::string::npos);
  for (size_t e = idx1 + 8; e + 16 <= bytes.size(); e += 16) bytes[e + 4] = 0;
  rectest::WriteAll(damaged, bytes);

  PlayTheRecording();
  InCutDialog([&](CCropDlg& crop) {
    PickNext(QString::fromStdString(full));
    QTest::mouseClick(crop.findChild<QPushButton*>(QString::number(CCropDlg::IDC_BTN_FOLDER)), Qt::LeftButton);
    ASSERT_EQ(crop.Folder(), full);
    Cut(crop, QTime(0, 0, 0), QTime(0, 0, kSeconds));
    PickNext(QString::fromStdString(damaged));
    QTest::mouseClick(crop.findChild<QPushButton*>(QString::number(CCropDlg::IDC_BTN_SOURCE)), Qt::LeftButton);
    ASSERT_EQ(crop.Source(), damaged);
    Cut(crop, QTime(0, 0, 0), QTime(0, 0, kSeconds));
  });
  ASSERT_EQ(told.size(), 2u);
  // Each says why: the folder the clip could not be written to, the source that could not be read.
  EXPECT_EQ(told[0], LoadString(9351) + " " + LoadString(10082).arg(QString::fromStdString(full)))
      << "onto the full volume";
  EXPECT_EQ(told[1], LoadString(9351) + " " + LoadString(10081).arg(QString::fromStdString(damaged)))
      << "from the damaged source";
  EXPECT_EQ(Clips(full).size(), 0u) << "no partial clip on the full volume";
  EXPECT_EQ(Clips(damagedFolder).size(), 0u) << "no empty clip beside the damaged source";
}

}  // namespace

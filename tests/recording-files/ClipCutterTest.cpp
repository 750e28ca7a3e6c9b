// Clips cut out of real record files: a ten-second recording of encoded
// video (one key frame a second) and G.711, cut by whole seconds and read
// back by ffprobe and by our reader; the cutter dialog under the offscreen
// platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>

#include <cstdlib>
#include <filesystem>

#include "recording/CCropDlg.h"
#include "recording/ClipCutter.h"
#include "sdk/avi/CReadAviFile.h"
#include "sdk/avi/CWriteAviFile.h"
#include "sys/DialogService.h"
#include "sys/StringTable.h"
#include "tests/recording-files/MediaSamples.h"
#include "tests/support/TestSupport.h"
#include "ui/FilePickers.h"

namespace {

using rectest::Probe;
using rectest::TempDir;

constexpr int kFps = 25, kSeconds = 10;

void WriteRecording(const std::string& path, const std::string& encoder, bool audio) {
  ASSERT_TRUE(rectest::WriteAviRecording(path, encoder, audio, kFps, kSeconds)) << path;
}

// ffprobe's key flag of every video packet: "K" or "_".
std::string KeyFlags(const std::string& file) {
  const std::string out = rectest::Run("ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 '" +
                                       file + "'");
  std::string flags;
  for (size_t at = 0; at < out.size();) {
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty()) flags += line[0] == 'K' ? 'K' : '_';
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return flags;
}

// The key-frame pattern of a clip of `seconds` whole seconds ending on a key frame.
std::string SpanOfSeconds(int seconds) {
  std::string s;
  for (int i = 0; i < seconds; ++i) s += "K" + std::string(kFps - 1, '_');
  return s + "K";
}

bool HeaderIs(const std::string& file, size_t bytes) {
  const std::vector<uint8_t> f = rectest::ReadAll(file);
  return f.size() > bytes && std::string(f.begin() + long(bytes) - 4, f.begin() + long(bytes)) == "movi";
}

class ClipCutter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = new TempDir;
    WriteRecording(s_dir->File("av.avi"), "libx264", true);
    WriteRecording(s_dir->File("hevc.avi"), "libx265", false);
  }
  static void TearDownTestSuite() {
    delete s_dir;
    s_dir = nullptr;
  }
  static TempDir* s_dir;
  TempDir out;
};
TempDir* ClipCutter::s_dir = nullptr;

TEST_F(ClipCutter, TextsNamesAndTheRangeTakenFromTheFile) {
  const std::pair<int, const char*> lengths[] = {
      {4500, "01:15:00"}, {0, "00:00:00"}, {59, "00:00:59"}, {3599, "00:59:59"}, {90061, "25:01:01"}};
  for (const auto& [seconds, text] : lengths) EXPECT_EQ(clipcut::LengthText(seconds), text);

  struct {
    int start, end, length, wantStart, wantEnd;
    bool empty;
  } ranges[] = {
      {2, 5, 10, 2, 5, false},    {10, 10, 10, 9, 10, false}, {12, 20, 10, 9, 10, false},
      {10, 10, 20, 10, 10, true}, {6, 3, 10, 6, 3, true},     {0, 0, 0, -1, 0, false},
  };
  for (const auto& r : ranges) {
    const clipcut::Range got = clipcut::ClampRange(r.start, r.end, r.length);
    EXPECT_EQ(got.start, r.wantStart) << r.start << "-" << r.end << " of " << r.length;
    EXPECT_EQ(got.end, r.wantEnd);
    EXPECT_EQ(got.empty(), r.empty);
  }

  std::tm t{};
  t.tm_year = 2026 - 1900, t.tm_mon = 0, t.tm_mday = 5, t.tm_hour = 7, t.tm_min = 8, t.tm_sec = 9;
  EXPECT_EQ(clipcut::ClipName(t), "crop_20260105_070809.avi");
  EXPECT_EQ(clipcut::ClipPath("/clips", "a.avi"), "/clips/a.avi");
  EXPECT_EQ(clipcut::ClipPath("/clips/", "a.avi"), "/clips/a.avi");
  EXPECT_EQ(clipcut::FolderOf("/rec/cam/x.avi"), "/rec/cam/");
  EXPECT_EQ(clipcut::FolderOf("x.avi"), "");
}

TEST_F(ClipCutter, AClipRunsFromTheKeyFrameOfItsFirstSecondThroughThatOfItsLast) {
  struct {
    int start, end;
    std::string keys;
  } cuts[] = {
      {2, 5, SpanOfSeconds(3)},         // key frames of seconds 2, 3, 4 and 5
      {0, 1, SpanOfSeconds(1)},         // from the first frame of the file
      {7, kSeconds, SpanOfSeconds(2)},  // to the end: the key frame of the last second
  };
  for (const auto& c : cuts) {
    const std::string clip = out.File("clip.avi");
    ASSERT_EQ(clipcut::CutClip(s_dir->File("av.avi"), {c.start, c.end}, clip), clipcut::Result::Done);
    EXPECT_EQ(KeyFlags(clip), c.keys) << c.start << "-" << c.end;
    const auto probe = Probe(clip);
    EXPECT_EQ(probe.at("codec_name"), "h264");
    EXPECT_EQ(probe.at("nb_read_frames"), std::to_string(c.keys.size())) << "every frame decodes";
    EXPECT_EQ(Probe(clip, "a:0").at("codec_name"), "pcm_mulaw");
    EXPECT_TRUE(HeaderIs(clip, 9896)) << "two streams";
    const std::string rate = rectest::Run(
        "ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 '" + clip + "'");
    EXPECT_EQ(rate.substr(0, rate.find('\n')), "25/1") << "the source's rate";
    CReadAviFile r;
    ASSERT_EQ(r.Open(clip), 1) << "our reader reads it too";
    EXPECT_EQ(r.GetTotalSeconds(), int(c.keys.size() - 1) / kFps) << "whole seconds, the closing key frame starts none";
  }
}

TEST_F(ClipCutter, AVideoOnlyH265SourceGivesAnH265ClipWithTheSingleStreamHeader) {
  const std::string clip = out.File("hevc-clip.avi");
  ASSERT_EQ(clipcut::CutClip(s_dir->File("hevc.avi"), {1, 3}, clip), clipcut::Result::Done);
  EXPECT_EQ(Probe(clip).at("codec_name"), "hevc");
  EXPECT_EQ(KeyFlags(clip), SpanOfSeconds(2));
  EXPECT_TRUE(HeaderIs(clip, 5672));
  EXPECT_EQ(Probe(clip, "a:0").count("codec_name"), 0u);
}

TEST_F(ClipCutter, FailuresLeaveNoClip) {
  rectest::WriteAll(out.File("not-avi.avi"), std::vector<uint8_t>(4096, 'x'));
  // A recording whose index lost its key-frame flags: it opens, but no
  // second of it starts at a chunk.
  std::vector<uint8_t> damaged = rectest::ReadAll(s_dir->File("hevc.avi"));
  const size_t idx1 = std::string(damaged.begin(), damaged.end()).rfind("idx1");
  ASSERT_NE(idx1, std::string::npos);
  for (size_t e = idx1 + 8; e + 16 <= damaged.size(); e += 16) damaged[e + 4] = 0;
  rectest::WriteAll(out.File("no-keys.avi"), damaged);
  struct {
    std::string source, clip;
    clipcut::Range range;
    clipcut::Result result;
  } cases[] = {
      {out.File("missing.avi"), out.File("a.avi"), {0, 1}, clipcut::Result::SourceRefused},
      {out.File("not-avi.avi"), out.File("b.avi"), {0, 1}, clipcut::Result::SourceRefused},
      {s_dir->File("av.avi"), out.File("c.avi"), {-1, 0}, clipcut::Result::SourceRefused},  // a file of no length
      {s_dir->File("av.avi"), out.File("no/such/folder/d.avi"), {0, 1}, clipcut::Result::ClipRefused},
      {s_dir->File("av.avi"), out.File(std::string(240, 'l') + ".avi"), {0, 1}, clipcut::Result::ClipRefused},
      {out.File("no-keys.avi"), out.File("e.avi"), {0, 3}, clipcut::Result::SourceRefused},
  };
  ASSERT_GT(out.File(std::string(240, 'l') + ".avi").size(), 255u) << "longer than the writer takes";
  for (const auto& c : cases) {
    EXPECT_EQ(clipcut::CutClip(c.source, c.range, c.clip), c.result) << c.clip;
    EXPECT_FALSE(std::filesystem::exists(c.clip)) << c.clip;
  }
}

// A volume that fills up during the cut: the writer's failure is the cut's,
// and the part written is removed.
TEST_F(ClipCutter, AClipThatDoesNotFitIsRemoved) {
  std::string why;
  const std::string small = kavo::test::MountSmallVolume("small", 32 * 1024, &why);
  if (small.empty()) GTEST_SKIP() << "a small volume is needed: " << why;
  ASSERT_GT(std::filesystem::file_size(s_dir->File("av.avi")), 3 * 32 * 1024u);
  const std::string clip = small + "/clip.avi";
  EXPECT_EQ(clipcut::CutClip(s_dir->File("av.avi"), {0, kSeconds}, clip), clipcut::Result::ClipRefused);
  EXPECT_FALSE(std::filesystem::exists(clip));
}

// A copy that takes longer than the clip lasts keeps the described rate
// when asked to; a live recording measures its rate.
TEST_F(ClipCutter, TheWriterKeepsTheDescribedRateForCopiedFrames) {
  const rectest::EncodedStream v = rectest::EncodeVideo("libx264", 160, 120, kFps, kFps * 2, kFps);
  for (bool described : {false, true}) {
    const std::string path = out.File(described ? "described.avi" : "measured.avi");
    uint32_t now = 0;
    CWriteAviFile w;
    w.SetTickSource([&now] { return now; });
    w.UseDescribedRate(described);
    ASSERT_EQ(w.SetFileName(path), 0);
    const AVI_VIDEO_DESC vd = rectest::VideoDesc("H264", 160, 120, kFps);
    w.SetMediaParam(0, nullptr, &vd);
    ASSERT_EQ(w.Start(), 1);
    for (const auto& f : v.frames) w.WriteVideoFrame(f.key ? 1 : 0, f.data.data(), int(f.data.size()));
    now = 10000;  // ten seconds for two seconds of video
    w.Stop();
    const std::string rate = rectest::Run(
        "ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 '" + path + "'");
    EXPECT_EQ(rate.substr(0, rate.find('\n')), described ? "25/1" : "5/1");
  }
}

// The dialog: the length and end time come from the file, Cut tells the
// operator whether a clip was made, and two cuts in one second give one file.
TEST_F(ClipCutter, TheDialogLoadsCutsAndTellsTheOutcome) {
  std::vector<QString> told;
  kavo::SetMsgBoxHandler([&told](const kavo::MsgBoxRequest& r) {
    told.push_back(r.text);
    return kavo::MsgBoxAnswer::Ok;
  });
  const std::string source = out.File("rec.avi");
  std::filesystem::copy_file(s_dir->File("av.avi"), source);

  CCropDlg dlg;
  EXPECT_EQ(dlg.SetFilePath(""), -1);
  EXPECT_EQ(dlg.SetFilePath(source), 0);
  std::tm fixed{};
  fixed.tm_year = 2026 - 1900, fixed.tm_mon = 11, fixed.tm_mday = 19, fixed.tm_hour = 13, fixed.tm_min = 2;
  dlg.SetClock([&fixed] { return fixed; });
  dlg.show();
  QApplication::processEvents();
  EXPECT_EQ(dlg.LengthLabel()->text(), "00:00:10");
  EXPECT_EQ(dlg.EndEdit()->time(), QTime(0, 0, 10));
  EXPECT_EQ(dlg.StartEdit()->time(), QTime(0, 0, 0));
  EXPECT_EQ(dlg.Folder(), out.path() + "/");

  dlg.StartEdit()->setTime(QTime(0, 0, 10));  // equal start and end, after pulling the start back: 9-10
  dlg.EndEdit()->setTime(QTime(0, 0, 10));
  dlg.findChild<QPushButton*>(QString::number(CCropDlg::IDC_BTN_CUT))->click();
  const std::string clip = out.File("crop_20261219_130200.avi");
  ASSERT_EQ(dlg.LastClip(), clip);
  EXPECT_EQ(KeyFlags(clip), "K");
  dlg.StartEdit()->setTime(QTime(0, 0, 1));
  dlg.EndEdit()->setTime(QTime(0, 0, 4));
  dlg.findChild<QPushButton*>(QString::number(CCropDlg::IDC_BTN_CUT))->click();
  EXPECT_EQ(KeyFlags(clip), SpanOfSeconds(3)) << "the second cut of that second replaced the first";
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told.back(), LoadString(1502));

  dlg.StartEdit()->setTime(QTime(0, 0, 5));
  dlg.EndEdit()->setTime(QTime(0, 0, 5));  // nothing to cut: no message
  dlg.findChild<QPushButton*>(QString::number(CCropDlg::IDC_BTN_CUT))->click();
  EXPECT_EQ(told.size(), 2u);

  // Another source picked that is no record file: no length, and the cut fails.
  rectest::WriteAll(out.File("junk.avi"), std::vector<uint8_t>(1000, 'j'));
  kavo::ui::SetPickHandler([this](const kavo::ui::PickRequest& r) {
    EXPECT_EQ(r.kind, kavo::ui::PickRequest::OpenFile);
    EXPECT_EQ(r.filter, "avi Files (*.avi)");
    return QString::fromStdString(out.File("junk.avi"));
  });
  dlg.findChild<QPushButton*>(QString::number(CCropDlg::IDC_BTN_SOURCE))->click();
  EXPECT_EQ(dlg.LengthLabel()->text(), "");
  std::filesystem::remove(clip);
  dlg.StartEdit()->setTime(QTime(0, 0, 0));
  dlg.EndEdit()->setTime(QTime(0, 0, 3));
  dlg.findChild<QPushButton*>(QString::number(CCropDlg::IDC_BTN_CUT))->click();
  ASSERT_EQ(told.size(), 3u);
  EXPECT_EQ(told.back(), LoadString(9351) + " " + LoadString(10081).arg(QString::fromStdString(out.File("junk.avi"))))
      << "the source is named as what could not be read";
  EXPECT_FALSE(std::filesystem::exists(clip));

  // Back to the recording for the picture.
  kavo::ui::SetPickHandler([source](const kavo::ui::PickRequest&) { return QString::fromStdString(source); });
  dlg.findChild<QPushButton*>(QString::number(CCropDlg::IDC_BTN_SOURCE))->click();
  const QImage picture = dlg.grab().toImage();
  EXPECT_FALSE(picture.isNull());
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR")) picture.save(QString(dir) + "/clip-cutter.png");
  kavo::ui::SetPickHandler(nullptr);
  kavo::SetMsgBoxHandler(nullptr);
}

}  // namespace

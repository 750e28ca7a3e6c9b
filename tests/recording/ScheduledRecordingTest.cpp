// Strategy recordings of real streams: the test RTSP server's two cameras,
// the real pull client, recorder and MP4 writer, the scheduler's own
// thread, and the files it leaves in the record tree read back by ffprobe.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/GlobalLists.h"
#include "live/CRtspEvents.h"
#include "recording/CRecSchemeManager.h"
#include "recording/RecordPaths.h"
#include "sdk/corda/CCordaCtrl.h"
#include "sdk/pulvex/CPulvexCtrl.h"
#include "sdk/quadro/CMP4Writer.h"
#include "tests/live/LiveTestSupport.h"
#include "tests/recording-files/MediaSamples.h"
#include "tests/recording/RecordTestSupport.h"

using namespace kavo::test;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class ScheduledRecordingTest : public RtspServerTest {
 protected:
  void SetUp() override {
    RtspServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    CRtspEvents::SetComponents({});
    pulvex = std::make_unique<kavo::CPulvexCtrl>(FastTiming());
    rig = std::make_unique<DeviceRig>(pulvex.get());
    root = tree.Make("disk");
    env.now = LocalTime(2024, 3, 7, 12, 0, 0);
  }
  void TearDown() override {
    if (scheduler) scheduler->StopThread();
    {
      std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
      ClearSchemes();
    }
    rig.reset();
    if (pulvex) pulvex->Close();
    pulvex.reset();
    RtspServerTest::TearDown();
  }
  DevInfo* Camera(const char* name) {
    DevInfo d = MakeDev(name);
    d.VideoPort = server.Port();
    d.CurStoragePath = 1;
    return rig->Add(d);
  }
  RecSchemeInfo* Strategy(const char* name, int recordType, DevInfo* member) {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    RecSchemeInfo* s = AddScheme(name, 0, root);
    s->ReccordType = recordType;
    s->lstRecTime.push_back(Slot(1, 8, 0, 0, 0, 23, 59, 59));
    DevInfo m = *member;
    m.pRtspEvent1 = m.pRtspEvent2 = nullptr;
    s->lstDevInfo.push_back(m);
    return s;
  }
  void RunScheduler() {
    RecordEnv e = env.Env();
    e.passMs = 50;
    scheduler = std::make_unique<CRecSchemeManager>(nullptr, e);
    ASSERT_EQ(scheduler->StartThread(), 0);
  }
  bool Recording(DevInfo* d) {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    return d->IsRecording == 1;
  }
  // Ends the recordings as the main window's exit does, and lets the
  // writers finish their files.
  void StopAll() {
    scheduler->StopThread();
    for (RecSchemeInfo* s : g_lstRecSchemeInfo) scheduler->OnStopRecord(s, s->SchemeName, 0);
    for (const DevInfo& d : g_lstDevInfo)
      for (CRtspEvents* s : {d.pRtspEvent1, d.pRtspEvent2}) {
        if (auto* c = dynamic_cast<CCordaCtrl*>(s->m_pCordaCtrl)) c->WaitWritten();
        if (auto* w = dynamic_cast<CMP4Writer*>(s->m_pMP4Writer)) w->WaitWritten();
      }
  }
  std::string DayOf(const char* dev) const { return RecordDayFolder(root, dev, "Schedule", 2024, 3, 7); }

  TestEnv env;
  TempTree tree;
  std::string root;
  std::unique_ptr<kavo::CPulvexCtrl> pulvex;
  std::unique_ptr<DeviceRig> rig;
  std::unique_ptr<CRecSchemeManager> scheduler;
};

TEST_F(ScheduledRecordingTest, TwoCamerasRecordToAviAndMp4) {
  DevInfo* avi = Camera("Door");
  DevInfo* mp4 = Camera("Gate");
  Strategy("avi", 0, avi);
  Strategy("mp4", 1, mp4);
  RunScheduler();
  ASSERT_TRUE(WaitUntil([&] { return Recording(avi) && Recording(mp4); }, 30000));
  // Some seconds of stream; the MP4 file is written under its temporary name meanwhile.
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const std::string& f : FilesIn(DayOf("Gate")))
          if (f.size() > 8 && f.compare(f.size() - 8, 8, ".mp4.tmp") == 0) return true;
        return false;
      },
      20000));
  WaitUntil([] { return false; }, 3000);
  StopAll();

  const std::regex aviName(R"(\d{6}-vv-1\.avi)"), mp4Name(R"(\d{6}-vv-1\.mp4)");
  const auto aviFiles = FilesIn(DayOf("Door"));
  const auto mp4Files = FilesIn(DayOf("Gate"));
  ASSERT_EQ(aviFiles.size(), 1u);
  ASSERT_EQ(mp4Files.size(), 1u) << "renamed at close: no .tmp is left";
  EXPECT_TRUE(std::regex_match(aviFiles[0], aviName)) << aviFiles[0];
  EXPECT_TRUE(std::regex_match(mp4Files[0], mp4Name)) << mp4Files[0];
  for (const std::string& file : {DayOf("Door") + "/" + aviFiles[0], DayOf("Gate") + "/" + mp4Files[0]}) {
    auto probed = rectest::Probe(file);
    EXPECT_EQ(probed.count("error"), 0u) << file << ": " << probed["error"];
    EXPECT_EQ(probed["codec_name"], "h264") << file;
    EXPECT_GT(std::atoi(probed["nb_read_frames"].c_str()), 25) << file;
  }
}

}  // namespace

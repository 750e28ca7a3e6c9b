// The record scheduler's passes over strategies, slots and devices: when
// recordings start and stop, where they go, how they move when a disk
// fills, and what they tell the relay platform and the main window.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/WindowMessages.h"
#include "recording/RecordPaths.h"
#include "sys/StringTable.h"
#include "tests/recording/SchedulerTestSupport.h"

using namespace kavo::test;
namespace fs = std::filesystem;

namespace {

TEST_F(SchedulerTest, SlotsAreActiveStrictlyInsideTheirTimes) {
  DevInfo* cam = Cam("Door");
  RecSchemeInfo* s = AddScheme("day", 0, d1);
  s->lstRecTime.push_back(Slot(1, 8, 8, 0, 0, 9, 0, 0));
  s->lstRecTime.push_back(Slot(2, 1, 20, 0, 0, 21, 0, 0));   // Sundays only
  s->lstRecTime.push_back(Slot(3, 6, 0, 0, 0, 23, 59, 59));  // Fridays, the whole day
  Join(s, cam);
  struct Step {
    std::tm at;
    int recording;
    int slot;
  } steps[] = {
      {LocalTime(2024, 3, 7, 7, 59, 59), 0, 0},  {LocalTime(2024, 3, 7, 8, 0, 0), 0, 0},
      {LocalTime(2024, 3, 7, 8, 0, 1), 1, 1},    {LocalTime(2024, 3, 7, 8, 59, 59), 1, 1},
      {LocalTime(2024, 3, 7, 9, 0, 0), 0, 0},    {LocalTime(2024, 3, 7, 20, 30, 0), 0, 0},  // a Thursday
      {LocalTime(2024, 3, 10, 20, 30, 0), 1, 2}, {LocalTime(2024, 3, 10, 21, 0, 0), 0, 0},  // a Sunday
      {LocalTime(2024, 3, 8, 23, 59, 58), 1, 3}, {LocalTime(2024, 3, 8, 23, 59, 59), 0, 0},
      {LocalTime(2024, 3, 9, 0, 0, 1), 0, 0},  // Saturday: no slot
  };
  for (const Step& step : steps) {
    At(step.at);
    Settle();
    EXPECT_EQ(cam->IsRecording, step.recording)
        << step.at.tm_mday << " " << step.at.tm_hour << ":" << step.at.tm_min << ":" << step.at.tm_sec;
    EXPECT_EQ(cam->RecTimeDuration, step.slot);
  }
  // A recording gets the slot's length and the strategy's file length.
  const auto starts = RecorderCalls(cam, "StartRecord(");
  ASSERT_FALSE(starts.empty());
  EXPECT_EQ(starts.front(), "StartRecord(1," + Day(d1, "Door", "Schedule") + ",0,3600,300,1)");
}

TEST_F(SchedulerTest, AnEveryDaySlotStopsAtItsEndAndStartsAgainAfterMidnight) {
  DevInfo* cam = Cam("Door");
  RecSchemeInfo* s = AddScheme("always", 0, d1);
  s->lstRecTime.push_back(Slot(1, 8, 0, 0, 0, 23, 59, 59));
  Join(s, cam);
  At(LocalTime(2024, 12, 31, 23, 59, 58));
  Settle();
  EXPECT_EQ(cam->IsRecording, 1);
  At(LocalTime(2024, 12, 31, 23, 59, 59));
  Pass();
  EXPECT_EQ(cam->IsRecording, 0);
  EXPECT_EQ(cam->StreamId1, 0) << "a stream no window shows is closed with its recording";
  At(LocalTime(2025, 1, 1, 0, 0, 0));
  Pass();
  EXPECT_EQ(cam->IsRecording, 0);
  At(LocalTime(2025, 1, 1, 0, 0, 1));
  Settle();
  EXPECT_EQ(cam->IsRecording, 1);
  EXPECT_STREQ(cam->RecSavePath, Day(d1, "Door", "Schedule", 2025, 1, 1).c_str());
  EXPECT_TRUE(fs::is_directory(Day(d1, "Door", "Schedule", 2025, 1, 1)));
}

TEST_F(SchedulerTest, AStreamARelayPeerWatchesOutlivesTheRecording) {
  DevInfo* cam = DayCam("Door");
  Settle();
  ASSERT_EQ(cam->IsRecording, 1);
  const long id = cam->pRtspEvent1->m_lStreamId;
  cam->pRtspEvent1->m_bRelayActive = 1;  // a relay peer asked for the same stream meanwhile
  At(9, 0, 0);
  Pass();
  EXPECT_EQ(cam->IsRecording, 0);
  EXPECT_EQ(cam->pRtspEvent1->m_lStreamId, id);
  EXPECT_EQ(cam->StreamId1, id) << "the record still names the stream the peer watches";
  cam->pRtspEvent1->m_bRelayActive = 0;
}

TEST_F(SchedulerTest, FoldersFollowDeviceAndStartType) {
  DevInfo* nvr = Cam("Door", "NVR01", DEV_TYPE_NVR);
  nvr->CurNVRChannel = 2;
  DevInfo* ipc = Cam("Gate", "10.1.1.1");
  DevInfo* odd = Cam("Hall");
  odd->CurStoragePath = 0;  // a new record: the first path that is set
  struct Case {
    const char* name;
    int type;
    DevInfo* dev;
    std::string want;
  } cases[] = {
      {"sched", 0, nvr, Day(d1, "NVR01-Door", "Schedule")},
      {"motion", 1, ipc, Day(d1, "Gate", "Motion")},
      {"io", 2, odd, Day(d2, "Hall", "IO")},
      {"bad", 3, ipc, ""},
  };
  for (const Case& c : cases) {
    RecSchemeInfo* s = c.type == 2 ? AddScheme(c.name, c.type, "", d2) : AddScheme(c.name, c.type, d1);
    s->lstRecTime.push_back(Slot(1, 8, 8, 0, 0, 9, 0, 0));
    Join(s, c.dev);
  }
  At(8, 30, 0);
  Settle();
  EXPECT_EQ(nvr->IsRecording, 1);
  for (const Case& c : cases) {
    if (c.want.empty()) continue;
    EXPECT_TRUE(fs::is_directory(c.want)) << c.want;
    EXPECT_STREQ(c.dev->RecSavePath, c.want.c_str()) << c.name;
  }
  EXPECT_EQ(odd->CurStoragePath, 2);
  EXPECT_EQ(ipc->IsRecording, 0) << "a motion strategy waits for an alarm";
  EXPECT_FALSE(fs::exists(d1 + "/Record/Gate/Local/Schedule"));
  EXPECT_NE(ipc->pRtspEvent1->m_lStreamId, 0) << "the alarm stream is kept open";
}

TEST_F(SchedulerTest, AMissingStoragePathIsNeverCreated) {
  DevInfo* cam = Cam("Door");
  const std::string unmounted = tree.root + "/usb";
  RecSchemeInfo* s = AddScheme("day", 0, unmounted);
  s->lstRecTime.push_back(Slot(1, 8, 8, 0, 0, 9, 0, 0));
  Join(s, cam);
  env.space->SetFree(unmounted, std::nullopt);  // statvfs fails there
  At(8, 30, 0);
  Settle();
  EXPECT_FALSE(fs::exists(unmounted));
  EXPECT_EQ(cam->CurStoragePath, 1) << "an unreadable disk is no reason to move";
  EXPECT_EQ(s->OnOff, 1);
}

// The storage path a device moves to each time its current one falls under
// 5 GiB, and whether its strategy goes on.
TEST_F(SchedulerTest, StorageFailover) {
  struct Case {
    const char* name;
    int overwrite;
    bool p2, p3;
    std::vector<int> fills;  // paths that fall under 5 GiB, one after the other
    std::vector<int> path;   // CurStoragePath after each
    int onOff;               // at the end
  } cases[] = {
      {"keep 1+3", 0, false, true, {1, 3}, {3, 3}, 0},
      {"keep 1+2+3", 0, true, true, {1, 2, 3}, {2, 3, 3}, 0},
      {"overwrite 1+2+3", 1, true, true, {1, 2, 3}, {2, 3, 1}, 1},
      {"overwrite 1", 1, false, false, {1}, {1}, 1},
      {"overwrite 1+3", 1, false, true, {1, 3}, {3, 1}, 1},
  };
  int hour = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env.space = std::make_shared<FakeSpace>();
    CRecSchemeManager sched(nullptr, env.Env());
    DevInfo* cam = Cam(c.name);
    RecSchemeInfo* s = AddScheme(c.name, 0, d1, c.p2 ? d2 : "", c.p3 ? d3 : "");
    s->StorageScheme = c.overwrite;
    s->lstRecTime.push_back(Slot(1, 8, 0, 0, 0, 23, 59, 59));
    Join(s, cam);
    At(++hour, 0, 0);
    {
      std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
      sched.Pass();
      Feed();
      sched.Pass();
    }
    ASSERT_EQ(cam->IsRecording, 1);
    const std::string roots[] = {"", d1, d2, d3};
    for (size_t i = 0; i < c.fills.size(); ++i) {
      for (int p = 1; p <= 3; ++p) env.space->SetFree(roots[p], GiB(p == c.fills[i] ? 4.99 : 100));
      std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
      sched.Pass();
      EXPECT_EQ(cam->CurStoragePath, c.path[i]) << "after path " << c.fills[i] << " filled";
    }
    EXPECT_EQ(s->OnOff, c.onOff);
    const bool stopped = c.onOff == 0;
    EXPECT_EQ(cam->IsRecording, stopped ? 0 : 1);
    // A move restarts the file in the new path's day folder, with 5 seconds
    // of what came before; staying on a single path restarts nothing.
    const auto starts = RecorderCalls(cam, "StartRecord(");
    const size_t moves = stopped ? c.fills.size() - 1 : (c.path.size() == 1 ? 0 : c.fills.size());
    ASSERT_EQ(starts.size(), 1 + moves);
    if (moves) {
      const int last = stopped ? c.path[c.path.size() - 2] : c.path.back();
      const std::string tail = "," + Day(roots[last], c.name, "Schedule") + ",5,86399,300,1)";
      EXPECT_EQ(starts.back().substr(starts.back().find(',')), tail);
    }
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    sched.OnStopRecord(s, s->SchemeName, 0);
  }
}

TEST_F(SchedulerTest, ASlotEndStopsEveryDeviceOfThatSlot) {
  DevInfo* early = Cam("early");
  DevInfo* late = Cam("late");
  RecSchemeInfo* s = AddScheme("mixed", 0, d1);
  s->lstRecTime.push_back(Slot(1, 8, 8, 0, 0, 9, 0, 0));
  s->lstRecTime.push_back(Slot(2, 8, 7, 0, 0, 10, 0, 0));
  Join(s, early);
  At(7, 30, 0);
  Settle();
  ASSERT_EQ(early->RecTimeDuration, 2);
  Join(s, late);  // joins while both slots are active: the first in the list takes it
  At(8, 30, 0);
  Settle();
  ASSERT_EQ(late->RecTimeDuration, 1);
  At(9, 0, 0);
  Pass();
  EXPECT_EQ(early->IsRecording, 1) << "its own slot goes on";
  EXPECT_EQ(late->IsRecording, 0) << "the slot that ended stops its device, whatever came before it in the list";
  At(10, 0, 0);
  Pass();
  EXPECT_EQ(early->IsRecording, 0);
}

TEST_F(SchedulerTest, TwoStrategiesAtOnceNeverRestartTheFileEveryPass) {
  DevInfo* cam = Cam("Door");
  RecSchemeInfo* a = AddScheme("a", 0, d1);
  RecSchemeInfo* b = AddScheme("b", 0, d2);
  for (RecSchemeInfo* s : {a, b}) {
    s->lstRecTime.push_back(Slot(1, 8, 0, 0, 0, 23, 59, 59));
    Join(s, cam);
  }
  At(8, 0, 0);
  Settle();
  for (int i = 0; i < 5; ++i) Pass();
  EXPECT_STREQ(cam->RecSchemeName, "a");
  EXPECT_EQ(RecorderCalls(cam, "StartRecord(").size(), 1u);
  // A new day moves the owner's recording into its new day folder, once.
  At(LocalTime(2024, 3, 8, 0, 0, 1));
  for (int i = 0; i < 5; ++i) Pass();
  const auto starts = RecorderCalls(cam, "StartRecord(");
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_NE(starts.back().find(Day(d1, "Door", "Schedule", 2024, 3, 8)), std::string::npos) << starts.back();
}

TEST_F(SchedulerTest, StreamChoice) {
  DevInfo* away = Cam("away");
  DevInfo* shown = Cam("shown");
  DevInfo* other = Cam("other");
  DevInfo* dvs = Cam("dvs", nullptr, DEV_TYPE_DVS);
  std::strcpy(dvs->Resolution, "720p");
  // Windows show "shown" and "dvs" on their main stream, "other" on its sub stream.
  for (DevInfo* d : {shown, other, dvs}) {
    d->IsWatching = 1;
    d->CurStreamType = d == other ? 0 : 1;
    d->StreamId1 = static_cast<int32_t>(pulvex.AddStream("rtsp://window", "", "", 0));
    d->pRtspEvent1->SetStreamInfo(d->StreamId1, d->CurStreamType, 0, 0);
    d->pRtspEvent1->m_bRenderMedia = 1;
    pulvex.RaiseMediaRecv(d->StreamId1, H264Param());
  }
  RecSchemeInfo* s = AddScheme("day", 0, d1);
  s->lstRecTime.push_back(Slot(1, 8, 8, 0, 0, 9, 0, 0));
  for (DevInfo* d : {away, shown, other, dvs}) Join(s, d);
  At(8, 30, 0);
  Settle();
  for (DevInfo* d : {away, shown, other, dvs}) EXPECT_EQ(d->IsRecording, 1) << d->DevName;
  // The window's own session records what it shows; others get a stream of their own.
  EXPECT_EQ(RecorderCalls(shown, "StartRecord(").size(), 1u);
  EXPECT_EQ(Recorder(shown, 1)->Calls().empty(), false);
  EXPECT_TRUE(Recorder(other, 2)->Calls().size() > 0) << "the main stream opens on the second session";
  EXPECT_EQ(other->pRtspEvent2->m_nStreamType, 1);
  EXPECT_EQ(RecorderCalls(dvs, "StartRecord(").size(), 1u);
  EXPECT_TRUE(Recorder(dvs, 2)->Calls() == std::vector<std::string>{"Advise"})
      << "a shown video server records the window's stream";
  std::vector<std::string> urls;
  for (const std::string& c : pulvex.Calls())
    if (c.find("rtsp://window") == std::string::npos && c.rfind("AddStream ", 0) == 0) urls.push_back(c);
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_EQ(urls[0], "AddStream rtsp://127.0.0.1:554/mpeg4  0") << "away: the strategy's main stream";
  EXPECT_EQ(urls[1], "AddStream rtsp://127.0.0.1:554/mpeg4  0") << "other: the main stream beside the window's sub";
}

TEST_F(SchedulerTest, CloudLoginRecordsTheSubStream) {
  env.loginType = 1;
  DevInfo* cam = DayCam("Door");
  Settle();
  EXPECT_EQ(cam->IsRecording, 1);
  EXPECT_EQ(cam->pRtspEvent1->m_nStreamType, 0);
  EXPECT_EQ(RecorderCalls(cam, "StartRecord(").at(0),
            "StartRecord(1," + Day(d1, "Door", "Schedule") + ",0,3600,300,2)");
}

TEST_F(SchedulerTest, RecordStatesReachTheRelayAndTheMainWindow) {
  struct Case {
    const char* name;
    int type;
    int channel;
  } cases[] = {
      {"Cam-12x", DEV_TYPE_DVS, 12}, {"Cam", DEV_TYPE_DVS, 0}, {"7abc", DEV_TYPE_DVS, 7},
      {"a-b-3", DEV_TYPE_NVR, 3},    {"x-5", DEV_TYPE_IPC, 0}, {"Cam-", DEV_TYPE_NVR, 0},
  };
  for (const Case& c : cases) {
    DevInfo d = MakeDev(c.name, "id", c.type);
    std::strcpy(d.IPAddr, "192.0.2.7");
    mgr.ReportRecState(d, 2);
  }
  ASSERT_EQ(env.reports.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(env.reports[i], "00-11-22-33-44-55:192.0.2.7 " + std::to_string(cases[i].channel) + " 2");
  EXPECT_EQ(env.posted, std::vector<unsigned>(std::size(cases), WM_REFRESH_DEVSTATUS));
}

TEST_F(SchedulerTest, StartAndStopAreReported) {
  RecSchemeInfo* s = nullptr;
  DevInfo* cam = DayCam("Door", &s);
  Settle();
  s->OnOff = 0;  // the operator switches it off
  Pass();
  Pass();
  EXPECT_EQ(cam->IsRecording, 0);
  EXPECT_EQ(env.reports,
            (std::vector<std::string>{"00-11-22-33-44-55:127.0.0.1 0 2", "00-11-22-33-44-55:127.0.0.1 0 3"}));
  EXPECT_EQ(RecorderCalls(cam, "StopRecord(").size(), 1u);
}

TEST_F(SchedulerTest, TheThreadStopsCooperatively) {
  DevInfo* cam = DayCam("Door");
  RecordEnv fast = env.Env();
  fast.passMs = 5;
  CRecSchemeManager running(nullptr, fast);
  EXPECT_EQ(running.StartThread(), 0);
  EXPECT_EQ(running.StartThread(), -1) << "it runs already";
  // The thread asks for the stream; once it is up, the thread records.
  for (int i = 0; i < 4000 && !cam->pRtspEvent1->m_lStreamId; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Feed();
  for (int i = 0; i < 4000; ++i) {
    {
      std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
      if (cam->IsRecording) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  running.StopThread();
  EXPECT_FALSE(running.IsRunning());
  EXPECT_EQ(cam->IsRecording, 1);
  EXPECT_EQ(running.StartThread(), 0) << "a stopped thread starts again";
  running.StopThread();
}

// A recording whose file could not be written (a full disk) has ended: the
// scheduler sees it, says so once, keeps the device idle while the disk has
// no room, and starts a new file once it has.
TEST_F(SchedulerTest, ARecordingThatEndsByItselfStartsAgainWhenThereIsRoom) {
  DevInfo* cam = DayCam("Door");
  Settle();
  ASSERT_EQ(cam->IsRecording, 1);
  const size_t started = RecorderCalls(cam, "StartRecord(").size();
  env.space->SetFree(d1, 100 << 10);  // the write failed: the disk is full
  Recorder(cam, 1)->RaiseError(Recorder(cam, 1)->LastFileId(), -1);
  Pass();
  EXPECT_EQ(cam->IsRecording, 0) << "the scheduler no longer thinks it records";
  EXPECT_EQ(env.reports.back(), "00-11-22-33-44-55:127.0.0.1 0 3");
  ASSERT_EQ(env.told.size(), 1u);
  EXPECT_NE(env.told[0].find("Door"), std::string::npos) << env.told[0];
  for (int s = 1; s <= 10; ++s) {
    At(8, 30, s);
    Pass();
  }
  EXPECT_EQ(RecorderCalls(cam, "StartRecord(").size(), started) << "no file is tried while the disk is full";
  EXPECT_EQ(env.told.size(), 1u) << "told once, not on every pass";

  env.space->SetFree(d1, GiB(100));  // the operator made room
  At(8, 30, 11);
  Pass();
  EXPECT_EQ(cam->IsRecording, 1);
  EXPECT_EQ(RecorderCalls(cam, "StartRecord(").size(), started + 1);
  ASSERT_EQ(env.told.size(), 2u);
  EXPECT_EQ(env.told[1], LoadString(9763).arg("Door").toStdString());
  EXPECT_EQ(env.reports.back(), "00-11-22-33-44-55:127.0.0.1 0 2");
}

// A disk that is not mounted: its devices wait without a try on every
// pass, the operator hears of it once, and again when it is back.
TEST_F(SchedulerTest, AMissingStoragePathIsToldOnceAndRecordingStartsWhenItIsBack) {
  DevInfo* cam = Cam("Door");
  DevInfo* gate = Cam("Gate");
  const std::string unmounted = tree.root + "/usb";
  RecSchemeInfo* s = AddScheme("day", 0, unmounted);
  s->lstRecTime.push_back(Slot(1, 8, 8, 0, 0, 9, 0, 0));
  Join(s, cam);
  Join(s, gate);
  env.space->SetFree(unmounted, std::nullopt);
  At(8, 30, 0);
  for (int i = 0; i < 5; ++i) Settle();
  EXPECT_TRUE(RecorderCalls(cam, "StartRecord(").empty());
  ASSERT_EQ(env.told.size(), 1u) << "one disk, one message for both cameras";
  EXPECT_NE(env.told[0].find(unmounted), std::string::npos) << env.told[0];

  fs::create_directories(unmounted);  // mounted again
  env.space->SetFree(unmounted, GiB(100));
  Settle();
  EXPECT_EQ(cam->IsRecording, 1);
  EXPECT_EQ(gate->IsRecording, 1);
  ASSERT_EQ(env.told.size(), 2u);
  EXPECT_EQ(env.told[1], LoadString(9761).arg(QString::fromStdString(unmounted)).toStdString());
}

// A strategy that may not overwrite, switched off because its last path is
// full, is said once; it is no failure to say again on every pass.
TEST_F(SchedulerTest, AStrategySwitchedOffForFullDisksIsToldOnce) {
  RecSchemeInfo* s = nullptr;
  DayCam("Door", &s);
  s->StorageScheme = 0;
  Settle();
  env.space->SetFree(d1, GiB(1));
  for (int i = 0; i < 4; ++i) Pass();
  EXPECT_EQ(s->OnOff, 0);
  ASSERT_EQ(env.told.size(), 1u);
  EXPECT_NE(env.told[0].find("day"), std::string::npos) << env.told[0];
}

}  // namespace

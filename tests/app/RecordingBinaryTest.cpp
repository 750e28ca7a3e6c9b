// Recordings made by the real program, tried as an operator meets them:
// cameras of the test RTSP server, strategies as the record page saves them
// with storage paths as the program writes them (no trailing '/'), a kill in
// the middle of recording, a disk that fills up. The files are read where
// the operator's players read them: ffprobe and the program's own reader.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include "sdk/avi/CReadAviFile.h"
#include "tests/app/KavoProcess.h"
#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"
#include "tests/devctl/DevctlSupport.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/recording-files/MediaSamples.h"
#include "tests/support/TestSupport.h"
#include "tools/devsim/DevSim.h"
#include "tools/rtspserver/RtspTestServer.h"

namespace {

using namespace kavo::test;

// A small disk of the test's own goes when the test leaves, however it leaves.
struct UnmountAtEnd {
  std::string folder;
  ~UnmountAtEnd() { umount2(folder.c_str(), MNT_DETACH); }
};
namespace fs = std::filesystem;

std::string Field(const std::string& name, const std::string& value) {
  return "<" + name + ">" + value + "</" + name + ">";
}

// The device id of the n-th camera (from 0).
std::string CameraId(size_t n) { return "127.0.0." + std::to_string(n + 1); }

// Cameras whose video is the test RTSP server's main stream ("/mpeg4") and
// whose device control is a devsim device of the same name.
std::string DevInfoWithCameras(const std::vector<std::string>& names, int rtspPort, CDevSim& sim) {
  std::string devs;
  for (size_t i = 0; i < names.size(); ++i)
    devs += "<Dev>" + Field("DevType", "1") + Field("DevId", CameraId(i)) + Field("DevName", names[i]) +
            Field("GroupName", "Default") + Field("IPAddr", "127.0.0.1") +
            Field("LoginName", kavo::CRtspTestServer::User()) + Field("LoginPsw", kavo::CRtspTestServer::Password()) +
            Field("PtzPort", std::to_string(sim.ControlPort(names[i]))) + Field("VideoPort", std::to_string(rtspPort)) +
            "</Dev>";
  return "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<DevInfo><DevList>" + devs +
         "</DevList><GroupList><Group><GroupName nType=\"1\">Default</GroupName></Group></GroupList></DevInfo>\n";
}

struct Strategy {
  std::string name, storage;
  int recordType;  // 0 AVI, 1 MP4
  std::vector<std::string> members;
  int recAudio = 0;  // 1: the cameras' sound is recorded too
};

// Config/RecInfo.xml as the record page's save writes it: a schedule
// strategy that may overwrite, every day from 00:00:00 to 23:59:59, main
// stream, ten-minute files. cameras: the device file's, in its order.
std::string RecInfoWith(const std::vector<Strategy>& strategies, const std::vector<std::string>& cameras) {
  std::string body;
  for (const Strategy& s : strategies) {
    std::string members;
    for (const std::string& m : s.members) {
      const size_t n = std::find(cameras.begin(), cameras.end(), m) - cameras.begin();
      members += "<DevName DevId=\"" + CameraId(n) + "\">" + m + "</DevName>";
    }
    body += "<RecScheme>" + Field("SchemeName", s.name) + Field("StoragePath1", s.storage) + "<StoragePath2 />" +
            "<StoragePath3 />" + Field("SaveDate", "0") + Field("StorageScheme", "1") + Field("StartType", "0") +
            Field("OnOff", "1") + Field("PreRecTime", "5") + Field("RecFileTime", "600") + Field("DetRecTime", "60") +
            Field("RecAudio", std::to_string(s.recAudio)) + Field("RecStreamType", "1") +
            Field("ReccordType", std::to_string(s.recordType)) + "<Dev>" + members + "</Dev><RecTimeList><RecTime>" +
            Field("TimeDuration", "1") + Field("DayOfWeek", "8") + Field("StartTime", "00:00:00") +
            Field("EndTime", "23:59:59") + "</RecTime></RecTimeList></RecScheme>";
  }
  return "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<RecInfo>" + body + "</RecInfo>\n";
}

// Today's schedule folder of a camera under a storage path.
std::string DayFolder(const std::string& storage, const std::string& camera) {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return storage + "/Record/" + camera + "/Local/Schedule/" + std::to_string(t.tm_year + 1900) + "/" +
         std::to_string(t.tm_mon + 1) + "/" + std::to_string(t.tm_mday);
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file()) out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

uint64_t SizeOf(const std::string& file) {
  std::error_code ec;
  const auto n = fs::file_size(file, ec);
  return ec ? 0 : n;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// What ffprobe says of a record file: nothing on its error output, the
// video frames it reads, and a duration that agrees with them.
void ExpectPlayable(const std::string& file) {
  SCOPED_TRACE(file);
  int status = -1;
  const std::string errors = rectest::Run("ffprobe -v error -i '" + file + "' 2>&1 >/dev/null", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(errors, "") << "ffprobe is silent";
  auto probed = rectest::Probe(file);
  const double frames = std::atof(probed["nb_read_frames"].c_str());
  const double seconds = std::atof(probed["duration"].c_str());
  EXPECT_GT(frames, 25) << "at least a second of video";
  EXPECT_NEAR(seconds, frames / 25.0, frames / 25.0 * 0.05) << "duration within 5% of the frames on disk";
}

// A small disk of its own, seen by this process and the programs it starts
// only: a tmpfs in a mount namespace of the test's own.
bool MountSmallDisk(const std::string& folder, const char* size, std::string* why) {
  if (unshare(CLONE_NEWNS) != 0) return *why = "unshare(CLONE_NEWNS): " + std::string(strerror(errno)), false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return *why = "private mounts: " + std::string(strerror(errno)), false;
  const std::string options = std::string("size=") + size;
  if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
    return *why = "tmpfs: " + std::string(strerror(errno)), false;
  return true;
}

class RecordingBinaryTest : public KavoProcessTest {
 protected:
  void SetUp() override {
    KavoProcessTest::SetUp();
    std::string why;
    if (!kavo::CRtspTestServer::Available(&why)) GTEST_SKIP() << why;
    std::string error;
    server.ShareCameraEncoders(true);
    ASSERT_TRUE(server.Start(&error)) << error;
  }
  // The cameras' device file, their devsim devices running.
  void WriteCameras(const std::vector<std::string>& names) {
    std::vector<devctl_test::SimDevice> devices;
    for (const std::string& n : names)
      devices.push_back({n, "ipc", "127.0.0.1", std::string("user = admin\npassword = ") + server.Password()});
    sim = devctl_test::StartDevSim(devctl_test::DevSimConfigText(devices));
    ASSERT_TRUE(sim);
    WriteFile(home + "Config/DevInfo.xml", DevInfoWithCameras(names, server.Port(), *sim));
  }
  // The cameras of every strategy (their device file, their devsim devices)
  // and the recording plans that record them.
  void WriteCamerasAndPlans(const std::vector<Strategy>& strategies) {
    std::vector<std::string> cams;
    for (const Strategy& s : strategies) cams.insert(cams.end(), s.members.begin(), s.members.end());
    ASSERT_NO_FATAL_FAILURE(WriteCameras(cams));
    WriteFile(home + "Config/RecInfo.xml", RecInfoWith(strategies, cams));
  }
  // Waits until the file of every camera has grown past `bytes`; the files.
  std::map<std::string, std::string> WaitForRecordings(const std::string& storage, const std::vector<std::string>& cams,
                                                       uint64_t bytes, int seconds) {
    std::map<std::string, std::string> files;
    WaitUntil(
        [&] {
          for (const std::string& cam : cams) {
            const auto in = FilesIn(DayFolder(storage, cam));
            if (in.empty() || SizeOf(in.back()) < bytes) return false;
            files[cam] = in.back();
          }
          return true;
        },
        seconds * 1000);
    return files;
  }
  // A kill -9 while every camera records, a new start, and what the
  // operator finds of the recordings of the first run.
  void KillWhileRecordingAndStartAgain(const std::vector<Strategy>& strategies) {
    ASSERT_NO_FATAL_FAILURE(WriteCamerasAndPlans(strategies));
    pid_t kavo = Start({"autologin"});
    Reaper reaper{kavo};
    std::map<std::string, std::string> files;
    for (const Strategy& s : strategies) {
      const auto some = WaitForRecordings(s.storage, s.members, 800 << 10, 60);  // some seconds each
      ASSERT_EQ(some.size(), s.members.size()) << Log();
      files.insert(some.begin(), some.end());
    }
    kill(kavo, SIGKILL);
    WaitExit(kavo, 10);

    // As the kill left them: AVI files with their placeholder header, MP4
    // files under their temporary name.
    for (const auto& [cam, file] : files) {
      if (EndsWith(file, ".avi")) {
        CReadAviFile reader;
        EXPECT_EQ(reader.Open(file), 0) << file << ": our reader refuses a file left open";
      } else {
        EXPECT_TRUE(EndsWith(file, ".mp4.tmp")) << file;
      }
    }

    const size_t before = StartOnceMore();
    EXPECT_NE(Log().find("Recording: start-up recovery:", before), std::string::npos) << Log();

    for (const auto& [cam, left] : files) {
      const std::string file = EndsWith(left, ".tmp") ? left.substr(0, left.size() - 4) : left;
      ASSERT_TRUE(fs::exists(file)) << file << " of " << cam << " is there under its own name";
      EXPECT_FALSE(fs::exists(left + ".tmp"));
      ExpectPlayable(file);
      if (EndsWith(file, ".avi")) {
        CReadAviFile reader;
        EXPECT_EQ(reader.Open(file), 1) << file;
        EXPECT_GT(reader.GetTotalSeconds(), 0) << file;
      }
    }
  }

  void FullDiskIsToldOnceAndRecordingResumes(const char* language);
  // Starts the program again until its main window is there, then closes
  // it as the session's end does; where its lines begin in the log.
  size_t StartOnceMore() {
    const size_t before = Log().size();
    pid_t again = Start({"autologin"});
    Reaper reaper{again};
    EXPECT_TRUE(WaitForLog("CLumoraDlg::CreateActiveDlg():End create active dialog...", 60, before)) << Log();
    kill(again, SIGTERM);
    EXPECT_EQ(WaitExit(again, 30), 0);
    return before;
  }

  kavo::CRtspTestServer server;
  std::unique_ptr<CDevSim> sim;
};

TEST_F(RecordingBinaryTest, AKillWhileFourCamerasRecordLeavesEveryFileRepairedAtTheNextStart) {
  const std::string storage = MakeTempDir("disk");
  const std::string path = storage.substr(0, storage.size() - 1);  // as the record page stores it
  KillWhileRecordingAndStartAgain({{"Entrance", path, 0, {"Door", "Gate"}}, {"Yard", path, 1, {"Yard", "Dock"}}});
}

// The Default Strategy stores in the data folder, written without its '/'.
TEST_F(RecordingBinaryTest, TheDefaultStrategysRecordingsAreRepairedToo) {
  const std::string path = home.substr(0, home.size() - 1);
  KillWhileRecordingAndStartAgain({{"Default Strategy", path, 0, {"Door", "Gate", "Yard", "Dock"}}});
}

// Copies of the configuration files that a kill between the write and the
// rename left (device passwords among them) are gone once the program runs.
TEST_F(RecordingBinaryTest, CopiesAKillLeftInTheConfigFolderAreRemovedAtStart) {
  const std::string left = home + "Config/DevInfo.xml.tmp-Ab12Cd";
  const std::string key = home + "Config/.devkey.new-x9Y8z7";
  const std::string kept = home + "Config/notes.tmp-keep";  // not a name the program makes
  WriteFile(left, "<DevInfo/>");
  WriteFile(key, "0123456789abcdef");
  WriteFile(kept, "x");
  pid_t kavo = Start({"autologin"});
  Reaper reaper{kavo};
  ASSERT_TRUE(WaitForLog("CLumoraDlg::CreateActiveDlg():End create active dialog...", 60)) << Log();
  EXPECT_FALSE(fs::exists(left));
  EXPECT_FALSE(fs::exists(key));
  EXPECT_TRUE(fs::exists(kept));
  kill(kavo, SIGTERM);
  EXPECT_EQ(WaitExit(kavo, 30), 0);
}

// The only storage path of an overwriting strategy is a 32 MiB disk: it
// fills, the recording fails, and the operator is told once (in the
// program's language); a file the full disk cut short stays; once there is
// room a new file starts.
void RecordingBinaryTest::FullDiskIsToldOnceAndRecordingResumes(const char* language) {
  int status = -1;
  RunCommand("KAVO_HOME='" + home + "' " + KAVOCTL_PATH +
                 " reg set 'Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kavo' Language '" + language +
                 "' 2>&1",
             &status);
  ASSERT_EQ(status, 0);
  const std::string disk = MakeTempDir("small");
  const std::string storage = disk.substr(0, disk.size() - 1);
  std::string why;
  if (!MountSmallDisk(storage, "32m", &why)) GTEST_SKIP() << "no small disk can be made here: " << why;
  const UnmountAtEnd unmount{storage};
  ASSERT_NO_FATAL_FAILURE(WriteCamerasAndPlans({{"Entrance", storage, 0, {"Door"}}}));
  // On a desk of its own when there is one, so that the box can be looked at.
  kavo::desk::Desk desk;
  std::vector<std::string> env;
  if (desk.Ready(nullptr)) env = desk.Environment();
  pid_t kavo = Start({"autologin"}, env);
  Reaper reaper{kavo};
  const auto first = WaitForRecordings(storage, {"Door"}, 800 << 10, 60);  // some seconds
  ASSERT_EQ(first.size(), 1u) << Log();

  const std::string filler = FillVolume(storage);
  ASSERT_TRUE(WaitForLog("Corda: write to record file failed", 30)) << Log();
  const auto told = [&] { return Count(Log(), "CLumoraDlg: told the operator: "); };
  EXPECT_TRUE(WaitUntil([&] { return told() >= 1; }, 10000)) << Log();
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR"); dir && !env.empty())
    desk.Screenshot().SavePng(std::string(dir) + "/recording-disk-full-" + language + ".png");
  // Passes of the scheduler (200 ms) and the cleaner (5 s) go by.
  WaitUntil([] { return false; }, 6000);
  const std::string log = Log();
  EXPECT_EQ(told(), 1u) << log;
  EXPECT_EQ(Count(log, "the recording ended by itself"), 1u) << log;
  EXPECT_TRUE(fs::exists(first.at("Door"))) << "what the full disk cut short stays";
  const size_t filesWhenFull = FilesIn(DayFolder(storage, "Door")).size();

  const auto freed = std::chrono::steady_clock::now();
  fs::remove(filler);
  EXPECT_TRUE(WaitUntil([&] { return FilesIn(DayFolder(storage, "Door")).size() > filesWhenFull; }, 10000))
      << "a new file within 10 s of the room coming back\n"
      << Log();
  EXPECT_LE(std::chrono::steady_clock::now() - freed, std::chrono::seconds(10));
  EXPECT_TRUE(WaitUntil([&] { return told() == 2; }, 5000)) << "and the operator hears it resumed\n" << Log();
  kill(kavo, SIGTERM);
  EXPECT_EQ(WaitExit(kavo, 30), 0);

  // The next start finishes the cut-short file like one a kill left.
  StartOnceMore();
  CReadAviFile reader;
  EXPECT_EQ(reader.Open(first.at("Door")), 1) << first.at("Door");
  ExpectPlayable(first.at("Door"));
}

TEST_F(RecordingBinaryTest, AFullDiskIsToldOnceAndANewFileStartsWhenThereIsRoom) {
  FullDiskIsToldOnceAndRecordingResumes("Simplified Chinese");
}

TEST_F(RecordingBinaryTest, AFullDiskIsToldOnceInEnglishToo) { FullDiskIsToldOnceAndRecordingResumes("English"); }

// A storage path that is not there (a disk not mounted): the operator is
// told once, not on every pass, and recording starts when it is back.
TEST_F(RecordingBinaryTest, AMissingStoragePathIsToldOnceAndRecordingStartsWhenItIsBack) {
  const std::string disk = MakeTempDir("usb");
  const std::string storage = disk + "disk";  // the mount point of a disk not mounted yet
  ASSERT_NO_FATAL_FAILURE(WriteCamerasAndPlans({{"Entrance", storage, 0, {"Door"}}}));
  pid_t kavo = Start({"autologin"});
  Reaper reaper{kavo};
  const auto told = [&] { return Count(Log(), "CLumoraDlg: told the operator: "); };
  ASSERT_TRUE(WaitUntil([&] { return told() >= 1; }, 60000)) << Log();
  WaitUntil([] { return false; }, 3000);  // some passes of the scheduler
  EXPECT_EQ(told(), 1u) << Log();
  EXPECT_FALSE(fs::exists(storage)) << "never made in place of the disk";

  fs::create_directory(storage);  // the disk is mounted
  EXPECT_EQ(WaitForRecordings(storage, {"Door"}, 1, 10).size(), 1u) << Log();
  EXPECT_TRUE(WaitUntil([&] { return told() == 2; }, 5000)) << Log();
  kill(kavo, SIGTERM);
  EXPECT_EQ(WaitExit(kavo, 30), 0);
}

// What a player's decoder says of a file read to its end: its error lines.
std::string DecodeErrors(const std::string& file) {
  return rectest::Run("ffmpeg -nostdin -v error -i '" + file + "' -f null - 2>&1");
}

// An MP4 recording that the full disk cuts off is a file every player reads
// to its end without an error: it ends at its last whole fragment.
TEST_F(RecordingBinaryTest, AnMp4FileTheFullDiskCutOffDecodesWithoutAnError) {
  std::string why;
  const std::string storage = MountSmallVolume("smallmp4", 32 << 20, &why);
  if (storage.empty()) GTEST_SKIP() << "no small disk can be made here: " << why;
  const UnmountAtEnd unmount{storage};
  ASSERT_NO_FATAL_FAILURE(WriteCamerasAndPlans({{"Entrance", storage, 1, {"Door"}}}));
  pid_t kavo = Start({"autologin"});
  Reaper reaper{kavo};
  ASSERT_EQ(WaitForRecordings(storage, {"Door"}, 800 << 10, 60).size(), 1u) << Log();
  const std::string filler = FillVolume(storage);
  ASSERT_TRUE(WaitForLog("the recording ended by itself", 30)) << Log();
  // The file is finished in the background once it has ended and there is
  // room for its copy.
  fs::remove(filler);
  std::vector<std::string> cut;
  WaitUntil(
      [&] {
        cut.clear();
        for (const std::string& f : FilesIn(DayFolder(storage, "Door")))
          if (EndsWith(f, ".mp4")) cut.push_back(f);
        return !cut.empty();
      },
      10000);
  ASSERT_FALSE(cut.empty()) << Log();
  WaitUntil([] { return false; }, 1000);
  kill(kavo, SIGTERM);
  EXPECT_EQ(WaitExit(kavo, 30), 0);
  for (const std::string& f : cut) {  // not the file begun once there was room: it has barely started
    EXPECT_EQ(DecodeErrors(f), "") << f;
    EXPECT_GT(std::atof(rectest::Probe(f)["nb_read_frames"].c_str()), 25) << f;
  }
}

// The name a file the full disk cut has now: an MP4 file keeps its
// temporary name until it is finished.
std::string NowNamed(const std::string& file) {
  if (fs::exists(file)) return file;
  const std::string final = EndsWith(file, ".tmp") ? file.substr(0, file.size() - 4) : file;
  return fs::exists(final) ? final : std::string();
}

// Two cameras record on one small disk, one into AVI files with its sound,
// one into MP4 files; the disk fills, and room is made again while the
// program runs. Within 20 s, with the program still running, the files the
// full disk cut short are what their headers claim (pictures, sound and
// length, in ffprobe and in GStreamer's discoverer), and the AVI file's
// first chunk is a key frame: its sound starts with its picture.
TEST_F(RecordingBinaryTest, FilesTheFullDiskCutAreWholeOnceThereIsRoomWhileTheProgramRuns) {
  std::string why;
  const std::string storage = MountSmallVolume("smallboth", 48 << 20, &why);
  if (storage.empty()) GTEST_SKIP() << "no small disk can be made here: " << why;
  const UnmountAtEnd unmount{storage};
  ASSERT_NO_FATAL_FAILURE(
      WriteCamerasAndPlans({{"Entrance", storage, 0, {"Door"}, 1}, {"Yard", storage, 1, {"Yard"}, 0}}));
  pid_t kavo = Start({"autologin"});
  Reaper reaper{kavo};
  ASSERT_EQ(WaitForRecordings(storage, {"Door", "Yard"}, 800 << 10, 60).size(), 2u) << Log();
  const std::string filler = FillVolume(storage);
  ASSERT_TRUE(WaitUntil([&] { return Count(Log(), "the recording ended by itself") >= 2; }, 30000)) << Log();
  std::map<std::string, std::string> cut;
  std::map<std::string, size_t> filesWhenFull;
  for (const std::string& cam : {"Door", "Yard"}) {
    const auto files = FilesIn(DayFolder(storage, cam));
    ASSERT_FALSE(files.empty()) << cam;
    cut[cam] = files.back();
    filesWhenFull[cam] = files.size();
  }
  fs::remove(filler);
  EXPECT_TRUE(WaitUntil(
      [&] {
        return FilesIn(DayFolder(storage, "Door")).size() > filesWhenFull["Door"] &&
               FilesIn(DayFolder(storage, "Yard")).size() > filesWhenFull["Yard"];
      },
      15000))
      << "new files once there is room\n"
      << Log();
  const auto whole = [&](const std::string& cam) {
    const std::string file = NowNamed(cut[cam]);
    return !file.empty() && !EndsWith(file, ".tmp") && rectest::HeaderDisagreements(file).empty();
  };
  EXPECT_TRUE(WaitUntil([&] { return whole("Door") && whole("Yard"); }, 20000)) << Log();
  for (const auto& [cam, file] : cut) {
    const std::string now = NowNamed(file);
    EXPECT_FALSE(EndsWith(now, ".tmp")) << file << " is finished under its own name";
    if (!now.empty()) EXPECT_EQ(rectest::HeaderDisagreements(now), "") << now;
  }
  EXPECT_TRUE(rectest::FirstChunkIsKeyFrame(cut["Door"])) << cut["Door"];
  EXPECT_EQ(DecodeErrors(NowNamed(cut["Yard"])), "") << NowNamed(cut["Yard"]);
  kill(kavo, SIGTERM);
  EXPECT_EQ(WaitExit(kavo, 30), 0);
}

// Six cameras record on one small disk and stop when it fills, within a
// second or so of each other: every one of them can be read in the box on
// the screen, newest first, each with the time it came.
TEST_F(RecordingBinaryTest, SixCamerasStoppedByAFullDiskAreAllReadableInTheBox) {
  kavo::desk::Desk desk;
  std::string why;
  if (!desk.Ready(&why)) GTEST_SKIP() << why;
  const std::string storage = MountSmallVolume("sixcams", 48 << 20, &why);
  if (storage.empty()) GTEST_SKIP() << "no small disk can be made here: " << why;
  const UnmountAtEnd unmount{storage};
  const std::vector<std::string> cams{"Cam1", "Cam2", "Cam3", "Cam4", "Cam5", "Cam6"};
  ASSERT_NO_FATAL_FAILURE(WriteCamerasAndPlans({{"Entrance", storage, 0, cams}}));
  pid_t kavo = Start({"autologin"}, desk.Environment());
  Reaper reaper{kavo};
  ASSERT_EQ(WaitForRecordings(storage, cams, 200 << 10, 60).size(), cams.size()) << Log();
  FillVolume(storage);
  const auto told = [&] { return Count(Log(), "CLumoraDlg: told the operator: "); };
  ASSERT_TRUE(WaitUntil([&] { return told() >= cams.size(); }, 30000)) << Log();
  const auto allReadable = [&] {
    for (const kavo::desk::Control& c : desk.Controls(kavo::desk::KavoOnDesk::App())) {
      bool all = true;
      for (const std::string& cam : cams) all = all && c.name.find(cam) != std::string::npos;
      if (all) return true;
    }
    return false;
  };
  EXPECT_TRUE(WaitUntil(allReadable, 10000)) << "one text on the screen names every camera\n" << Log();
  if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR"))
    desk.Screenshot().SavePng(std::string(dir) + "/six-cameras-full-disk.png");
  kill(kavo, SIGTERM);
  EXPECT_EQ(WaitExit(kavo, 30), 0);
}

// A device list that came with two devices of one name (they would share
// one record folder, and only the first records): the operator is told
// once, by name, however often the tree is rebuilt.
// A device list that came with devices of one name (a file written so, two
// sites' cameras merged): the operator is told once, in one box that names
// every shared name, however often the tree is rebuilt.
TEST_F(RecordingBinaryTest, DevicesThatShareANameAreToldOnce) {
  struct Case {
    std::vector<std::string> cameras;
    std::vector<std::pair<std::string, std::string>> renames;
    std::vector<std::string> named;
  } cases[] = {
      {{"Door", "Gate"}, {{"Gate", "Door"}}, {"Door"}},
      {{"Door", "Gate", "Hall", "Yard"}, {{"Gate", "Door"}, {"Yard", "Hall"}}, {"Door", "Hall"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cameras.size());
    const size_t from = Log().size();
    WriteCameras(c.cameras);
    std::string devices = ReadFile(home + "Config/DevInfo.xml");
    for (const auto& [before, after] : c.renames) {
      const std::string name = "<DevName>" + before + "</DevName>";
      devices.replace(devices.find(name), name.size(), "<DevName>" + after + "</DevName>");
    }
    WriteFile(home + "Config/DevInfo.xml", devices);
    pid_t kavo = Start({"autologin"});
    Reaper reaper{kavo};
    const std::string told = "CLumoraDlg: told the operator: ";
    ASSERT_TRUE(WaitForLog(told, 60, from)) << Log();
    WaitUntil([] { return false; }, 3000);
    const std::string log = Log().substr(from);
    EXPECT_EQ(Count(log, told), 1u) << log;
    const size_t at = log.find(told);
    const std::string line = log.substr(at, log.find('\n', at) - at);
    for (const std::string& name : c.named) EXPECT_NE(line.find(name), std::string::npos) << line;
    kill(kavo, SIGTERM);
    EXPECT_EQ(WaitExit(kavo, 30), 0);
  }
}

// The storage path is a disk of its own that goes away under a running
// recording and is not there either when the program starts again: its
// empty mount point gets nothing, the operator is told once each time,
// and recording resumes on the disk when it is mounted again.
TEST_F(RecordingBinaryTest, AnUnmountedDiskGetsNothingOnItsMountPointAndRecordingResumesWhenItIsBack) {
  std::string why;
  const std::string storage = MountSmallVolume("usbdisk", 64 << 20, &why);
  if (storage.empty()) GTEST_SKIP() << "no disk can be mounted here: " << why;
  const UnmountAtEnd unmount{storage};
  ASSERT_NO_FATAL_FAILURE(WriteCamerasAndPlans({{"Entrance", storage, 0, {"Door"}}}));
  const auto told = [&] { return Count(Log(), "CLumoraDlg: told the operator: "); };
  {
    pid_t kavo = Start({"autologin"});
    Reaper reaper{kavo};
    ASSERT_EQ(WaitForRecordings(storage, {"Door"}, 200 << 10, 60).size(), 1u) << Log();
    ASSERT_EQ(umount2(storage.c_str(), MNT_DETACH), 0);  // the disk goes away under the recording
    ASSERT_TRUE(WaitUntil([&] { return told() >= 1; }, 10000)) << Log();
    WaitUntil([] { return false; }, 3000);  // passes of the scheduler
    EXPECT_EQ(told(), 1u) << Log();
    EXPECT_EQ(EverythingIn(storage), std::vector<std::string>{}) << "nothing on the system disk\n" << Log();

    ASSERT_FALSE(MountSmallVolume("usbdisk", 64 << 20, &why).empty()) << why;
    EXPECT_EQ(WaitForRecordings(storage, {"Door"}, 1, 10).size(), 1u) << "recording resumes on the disk\n" << Log();
    EXPECT_TRUE(WaitUntil([&] { return told() == 2; }, 5000)) << Log();
    kill(kavo, SIGTERM);
    EXPECT_EQ(WaitExit(kavo, 30), 0);
  }
  // The program starts while the disk is not there.
  ASSERT_EQ(umount2(storage.c_str(), MNT_DETACH), 0);
  const size_t toldBefore = told();
  pid_t kavo = Start({"autologin"});
  Reaper reaper{kavo};
  ASSERT_TRUE(WaitUntil([&] { return told() > toldBefore; }, 60000)) << "told at start\n" << Log();
  WaitUntil([] { return false; }, 3000);
  EXPECT_EQ(told(), toldBefore + 1) << Log();
  EXPECT_EQ(EverythingIn(storage), std::vector<std::string>{}) << Log();
  ASSERT_FALSE(MountSmallVolume("usbdisk", 64 << 20, &why).empty()) << why;
  EXPECT_EQ(WaitForRecordings(storage, {"Door"}, 1, 10).size(), 1u) << Log();
  kill(kavo, SIGTERM);
  EXPECT_EQ(WaitExit(kavo, 30), 0);
}

}  // namespace

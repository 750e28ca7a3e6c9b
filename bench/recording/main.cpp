// Recording benchmark: N cameras of the test RTSP server recorded at once
// by a schedule strategy through the record scheduler's own thread, the
// real pull client and the AVI (or MP4) recorder, for a fixed time. Prints
// the CPU seconds and the bytes written per stream, then the same streams
// remuxed by "ffmpeg -c copy": recording copies frames, it never transcodes,
// so both should be near each other and the bytes near the stream's bit
// rate. Both sides are measured over a window of the same length that
// begins once every camera records (every ffmpeg has copied its first
// pictures) and the same settle has passed; ffmpeg's start-up is printed
// apart. A copy has no decoding threads, so there is one baseline.
//
//   kavo_bench_recording [--streams N] [--seconds S] [--mp4 0|1] [--wait S]
//
// A run in which a camera does not record within --wait seconds (30), or
// that wrote nothing, prints why on standard error, no figures, and exits 1.

#include <QApplication>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchMeasure.h"
#include "bench/support/FfmpegWindow.h"
#include "core/GlobalLists.h"
#include "live/CRtspEvents.h"
#include "recording/CRecSchemeManager.h"
#include "sdk/corda/CCordaCtrl.h"
#include "sdk/pulvex/CPulvexCtrl.h"
#include "sdk/quadro/CMP4Writer.h"
#include "tools/rtspserver/RtspTestServer.h"

using namespace kavo;
using namespace kavo::bench;
namespace fs = std::filesystem;

namespace {

uint64_t BytesUnder(const std::string& folder) {
  uint64_t sum = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) sum += it->file_size(ec);
  return sum;
}

// Both sides record this long after every camera has started before the window.
constexpr int kRecordSettleMs = 2000;

int Recording() {
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  int n = 0;
  for (const DevInfo& d : g_lstDevInfo) n += d.IsRecording == 1;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = std::atoi(Arg(argc, argv, "--streams", "16").c_str());
  const int seconds = std::atoi(Arg(argc, argv, "--seconds", "20").c_str());
  const int mp4 = std::atoi(Arg(argc, argv, "--mp4", "0").c_str());
  const int wait = std::atoi(Arg(argc, argv, "--wait", "30").c_str());
  if (n < 1 || seconds < 1 || wait < 1) {
    fprintf(stderr, "usage: kavo_bench_recording [--streams N>0] [--seconds S>0] [--mp4 0|1] [--wait S>0]\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  CRtspTestServer server;
  server.ShareCameraEncoders(true);  // one encoder serves every camera
  std::string error;
  if (!server.Start(&error, 0, "1280x720")) {
    fprintf(stderr, "bench: cannot start the test RTSP server: %s\n", error.c_str());
    return 1;
  }
  char tmpl[] = "/tmp/kavo-bench-rec-XXXXXX";
  const std::string root = mkdtemp(tmpl);
  const std::string ours = root + "/kavo", theirs = root + "/ffmpeg";
  fs::create_directories(ours);
  fs::create_directories(theirs);

  CPulvexCtrl pulvex;
  std::vector<std::unique_ptr<CRtspEvents>> sessions;
  auto* scheme = new RecSchemeInfo();
  std::snprintf(scheme->SchemeName, sizeof scheme->SchemeName, "bench");
  std::snprintf(scheme->StoragePath1, sizeof scheme->StoragePath1, "%s", ours.c_str());
  scheme->OnOff = 1;
  scheme->StorageScheme = 1;
  scheme->RecStreamType = 1;
  scheme->RecFileTime = 600;
  scheme->ReccordType = mp4 ? 1 : 0;
  RecTime slot{};
  slot.TimeDuration = 1;
  slot.DayOfWeek = 8;
  slot.StartTime = OleDate::FromTime(0, 0, 0);
  slot.EndTime = OleDate::FromTime(23, 59, 59);
  scheme->lstRecTime.push_back(slot);
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (int i = 0; i < n; ++i) {
      DevInfo d = MakeZeroDevInfo();
      std::snprintf(d.DevName, sizeof d.DevName, "cam%02d", i + 1);
      std::snprintf(d.DevId, sizeof d.DevId, "cam%02d", i + 1);
      std::snprintf(d.IPAddr, sizeof d.IPAddr, "127.0.0.1");
      d.DevType = DEV_TYPE_IPC;
      d.VideoPort = server.Port();
      d.RtpOverRtsp = 1;
      d.Online = 1;
      d.CurStoragePath = 1;
      scheme->lstDevInfo.push_back(d);
      for (CRtspEvents** s : {&d.pRtspEvent1, &d.pRtspEvent2}) {
        sessions.push_back(std::make_unique<CRtspEvents>(nullptr, &pulvex));
        pulvex.Advise(sessions.back().get());
        *s = sessions.back().get();
      }
      g_lstDevInfo.push_back(d);
    }
    g_lstRecSchemeInfo.push_back(scheme);
  }

  // Past the slot's end the clock would stop the recordings: it stays at noon.
  RecordEnv env;
  env.localTime = [] {
    const time_t now = time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    t.tm_hour = 12;
    return t;
  };
  CRecSchemeManager scheduler(nullptr, env);
  scheduler.StartThread();
  for (int waited = 0; Recording() < n && waited < wait * 1000; waited += 100) RunFor(100);
  if (Recording() < n) {
    fprintf(stderr, "bench: %d of %d cameras record after %d s\n%s", Recording(), n, wait, server.ExitReport().c_str());
    return 1;
  }
  RunFor(kRecordSettleMs);
  const uint64_t bytesBefore = BytesUnder(ours);
  const double cpuBefore = CpuSeconds(RUSAGE_SELF);
  const auto start = std::chrono::steady_clock::now();
  RunFor(seconds * 1000);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
  scheduler.StopThread();
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    scheduler.OnStopRecord(scheme, scheme->SchemeName, 0);
  }
  for (auto& s : sessions) {
    if (auto* c = dynamic_cast<CCordaCtrl*>(s->m_pCordaCtrl)) c->WaitWritten();
    if (auto* w = dynamic_cast<CMP4Writer*>(s->m_pMP4Writer)) w->WaitWritten();
  }
  const uint64_t bytes = BytesUnder(ours) - bytesBefore;
  if (bytes == 0 || !server.Alive()) {
    fprintf(stderr, "bench: %s\n%s", bytes ? "the server died" : "nothing was written", server.ExitReport().c_str());
    return 1;
  }

  // The reference: the same streams remuxed into files by ffmpeg, over a
  // window as long as ours.
  FfmpegSteadyRun run;
  for (int i = 0; i < n; ++i)
    run.commands.push_back({"-nostdin", "-v", "error", "-rtsp_transport", "tcp", "-i", server.Url("mpeg4"), "-an", "-c",
                            "copy", theirs + "/" + std::to_string(i) + (mp4 ? ".mp4" : ".avi")});
  run.waitMs = wait * 1000;
  run.settleMs = kRecordSettleMs;
  run.windowSeconds = {elapsed};
  std::vector<uint64_t> edges;
  run.atWindowEdge = [&] { edges.push_back(BytesUnder(theirs)); };
  FfmpegSteadyFigures ff;
  std::string why;
  if (!MeasureFfmpegSteady(run, &ff, &why)) {
    fprintf(stderr, "bench: the ffmpeg reference failed: %s\n%s", why.c_str(), server.ExitReport().c_str());
    return 1;
  }
  const double ffCpu = ff.windows[0].cpu * elapsed / ff.windows[0].seconds;
  const uint64_t ffBytes = uint64_t(double(edges[1] - edges[0]) * elapsed / ff.windows[0].seconds);

  printf("streams %d x 1280x720 to %s, %.1f s on %u cores\n", n, mp4 ? "MP4" : "AVI", elapsed,
         std::thread::hardware_concurrency());
  printf("  CPU s/stream/s        %8.4f   (ffmpeg -c copy %8.4f, ratio %.2f)\n", cpu / n / elapsed, ffCpu / n / elapsed,
         cpu / ffCpu);
  printf("  written KiB/stream/s  %8.1f   (ffmpeg -c copy %8.1f, ratio %.2f)\n", bytes / 1024.0 / n / elapsed,
         ffBytes / 1024.0 / n / elapsed, static_cast<double>(bytes) / static_cast<double>(ffBytes));
  printf("  window                %8.1f s on both sides, after every camera's first pictures and a %.1f s settle\n",
         elapsed, kRecordSettleMs / 1000.0);
  printf("  ffmpeg start-up CPU s/stream %8.3f  (to its first pictures, not in the ratio)\n", ff.startupCpu / n);

  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    g_lstRecSchemeInfo.clear();
    delete scheme;
    g_lstDevInfo.clear();
  }
  for (auto& s : sessions) pulvex.Unadvise(s.get());
  sessions.clear();
  pulvex.Close();
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}

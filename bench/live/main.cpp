// Live benchmark: N streams from the test RTSP server, each pulled by its
// own reader thread into its own offscreen player, for a fixed time. Prints
// decoded and painted frames per second, dropped frames, CPU seconds per
// stream, peak memory and the paint delay; then the same streams through
// "ffmpeg -f null" for the bare decoding cost.
//
//   kavo_bench_live [--streams N] [--path hd|cif] [--seconds S]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sdk/flowen/CFlowenCtrl.h"
#include "sdk/pulvex/CPulvexCtrl.h"
#include "tools/rtspserver/RtspTestServer.h"

using namespace kavo;

namespace {

double CpuSeconds(int who) {
  rusage ru{};
  getrusage(who, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

long PeakRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

struct Stream {
  long id = 0;
  long renderId = 0;
  CFlowenCtrl* player = nullptr;
  std::thread reader;
};

class Bench : public _IPulvexCtrlEvents {
 public:
  Bench(CPulvexCtrl& ctrl) : m_ctrl(ctrl) {}
  std::map<long, Stream*> streams;
  std::atomic<bool> run{true};

  void StatusNotify(long, long, const char*, const BYTE*) override {}
  void MediaRecv(long id, long type, const BYTE* block, long) override {
    auto it = streams.find(id);
    if (it == streams.end() || type != kMediaTypeParam || it->second->renderId) return;
    Stream& s = *it->second;
    _MEDIA_PARAM p;
    memcpy(&p, block, sizeof p);
    s.renderId = s.player->OpenPlayer("TEST");
    s.player->SetBufferTick(300);
    s.player->SetBufferCount(10);
    s.player->SetupDecoder(kMediaVideo, s.renderId, reinterpret_cast<const BYTE*>(&p.video), sizeof p.video);
    m_ctrl.RegisterReader(id, id);
    s.reader = std::thread([this, &s] { Read(s); });
  }
  void VideoDataRecv(long, const BYTE*, long, const BYTE*, long) override {}
  void AudioDataRecv(long, const BYTE*, long, const BYTE*, long) override {}

 private:
  void Read(Stream& s) {
    std::vector<BYTE> buf(kFrameBufferSize);
    while (run) {
      long len = kFrameBufferSize, infoLen = kFrameInfoSize;
      _FRAME_INFO info{};
      auto* pinfo = reinterpret_cast<BYTE*>(&info);
      if (m_ctrl.ReadVideoFrame(s.id, s.id, buf.data(), &len, pinfo, &infoLen) == 0 && len > 0)
        s.player->InputData(kMediaVideo, s.renderId, buf.data(), len, pinfo, infoLen);
    }
  }
  CPulvexCtrl& m_ctrl;
};

// Runs the UI event loop, sleeping while it has nothing to do.
void RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))];
}

// The same streams through ffmpeg's own decoder into the null muxer, all at
// once; CPU seconds of the ffmpeg processes together.
double FfmpegBaseline(const std::string& url, int n, int seconds) {
  double before = CpuSeconds(RUSAGE_CHILDREN);
  std::vector<pid_t> pids;
  std::string secs = std::to_string(seconds);
  for (int i = 0; i < n; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      execlp("ffmpeg", "ffmpeg", "-nostdin", "-v", "error", "-rtsp_transport", "tcp", "-i", url.c_str(), "-t",
             secs.c_str(), "-an", "-f", "null", "-", static_cast<char*>(nullptr));
      _exit(127);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) waitpid(pid, nullptr, 0);
  return CpuSeconds(RUSAGE_CHILDREN) - before;
}

}  // namespace

int main(int argc, char** argv) {
  int n = 4, seconds = 30;
  std::string path = "hd";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--streams")) n = std::atoi(argv[i + 1]);
    if (!strcmp(argv[i], "--seconds")) seconds = std::atoi(argv[i + 1]);
    if (!strcmp(argv[i], "--path")) path = argv[i + 1];
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  CRtspTestServer server;
  std::string error;
  if (!server.Start(&error)) {
    fprintf(stderr, "bench: cannot start the test RTSP server: %s\n", error.c_str());
    return 1;
  }
  std::string url = server.Url(path);
  long baseRss = PeakRssKiB();

  // Players in a grid the way a video manager lays them out.
  int cols = static_cast<int>(std::ceil(std::sqrt(n)));
  QWidget grid;
  grid.resize(1920, 1080);
  int cw = 1920 / cols, ch = 1080 / cols;
  CPulvexCtrl ctrl;
  Bench bench(ctrl);
  ctrl.Advise(&bench);
  std::vector<std::unique_ptr<Stream>> streams;
  for (int i = 0; i < n; ++i) {
    auto s = std::make_unique<Stream>();
    s->player = new CFlowenCtrl(&grid);
    s->player->setGeometry((i % cols) * cw, (i / cols) * ch, cw, ch);
    streams.push_back(std::move(s));
  }
  grid.show();
  for (auto& s : streams) {
    s->id = ctrl.AddStream(url.c_str(), "", "", 1);
    bench.streams[s->id] = s.get();
  }

  // Measure once every stream plays.
  QElapsedTimer wait;
  wait.start();
  auto allPlaying = [&] {
    for (auto& s : streams)
      if (s->player->GetStats().paintedFrames == 0) return false;
    return true;
  };
  while (!allPlaying() && wait.elapsed() < 30000) RunFor(100);
  std::vector<CFlowenCtrl::Stats> start;
  for (auto& s : streams) start.push_back(s->player->GetStats());
  double cpu0 = CpuSeconds(RUSAGE_SELF);
  QElapsedTimer timer;
  timer.start();
  RunFor(seconds * 1000);
  double elapsed = timer.elapsed() / 1000.0;
  double cpu = CpuSeconds(RUSAGE_SELF) - cpu0;

  uint64_t decoded = 0, painted = 0, dropped = 0, presented = 0;
  std::vector<double> latencies;
  for (size_t i = 0; i < streams.size(); ++i) {
    CFlowenCtrl::Stats s = streams[i]->player->GetStats();
    decoded += s.decodedFrames - start[i].decodedFrames;
    painted += s.paintedFrames - start[i].paintedFrames;
    presented += s.presentedFrames - start[i].presentedFrames;
    dropped += (s.droppedFrames - start[i].droppedFrames) + (s.decodedFrames - start[i].decodedFrames) -
               (s.paintedFrames - start[i].paintedFrames);
    auto l = streams[i]->player->PaintLatencies();
    latencies.insert(latencies.end(), l.begin(), l.end());
  }
  bench.run = false;
  for (auto& s : streams)
    if (s->reader.joinable()) s->reader.join();
  ctrl.Unadvise(&bench);
  ctrl.Close();
  long rss = PeakRssKiB();

  printf("streams %d x %s, %.1f s on %u cores\n", n, path.c_str(), elapsed, std::thread::hardware_concurrency());
  printf("  decoded fps/stream   %8.2f\n", decoded / elapsed / n);
  printf("  painted fps/stream   %8.2f\n", painted / elapsed / n);
  printf("  dropped frames       %8llu  (not painted or not decoded)\n", static_cast<unsigned long long>(dropped));
  printf("  CPU s/stream         %8.3f  (%.1f%% of a core)\n", cpu / n, 100.0 * cpu / n / elapsed);
  printf("  peak RSS             %8.1f MiB  (%.1f MiB/stream above the %.1f MiB idle program)\n", rss / 1024.0,
         (rss - baseRss) / 1024.0 / n, baseRss / 1024.0);
  printf("  paint delay median   %8.1f ms  (BufferTick 300)\n", Percentile(latencies, 0.5));
  printf("  paint delay p99      %8.1f ms\n", Percentile(latencies, 0.99));
  double ff = FfmpegBaseline(url, n, static_cast<int>(elapsed));
  printf("  ffmpeg -f null CPU s/stream %8.3f\n", ff / n);
  printf("  ratio ours/ffmpeg    %8.2f\n", ff > 0 ? cpu / ff : 0.0);
  for (auto& s : streams) s->player->ClosePlayer(s->renderId);
  return 0;
}

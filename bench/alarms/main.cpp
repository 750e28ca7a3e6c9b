// kavo_bench_alarms [--seconds S] [--rate N] [--cameras C]
//
// An alarm flood from C simulated cameras (one thread each, N alarms a second
// in all, S seconds) into the real main window: every alarm is posted as the
// device control posts it (WM_DEV_ALARM), resolved to its device, listed in
// the alarm pane and queued for the day's log. The same flood then goes to a
// bare reference on the same thread: a plain table of 16 rows and a plain
// file append per alarm. Printed for both: the user-interface thread's CPU per
// alarm, its longest stall (lateness of a 5 ms timer), and the alarm lines
// found in the log files afterwards. Exits non-zero when a line is missing.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTableWidget>
#include <QTimer>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "alarms/AlarmLogFiles.h"
#include "app/CLumoraDlg.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "core/WindowMessages.h"
#include "live/DevAlarm.h"
#include "live/LiveControls.h"
#include "sdk/mirtel/FakeMirtelCtrl.h"
#include "sdk/pulvex/FakePulvexCtrl.h"
#include "sys/AppPaths.h"
#include "sys/MsgTarget.h"
#include "sys/TextCodec.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  int seconds = 30, rate = 1000, cameras = 64;
};

struct Figures {
  long alarms = 0;
  double cpuUsPerAlarm = 0;
  double worstStallMs = 0;
  long linesFound = 0;
};

double ThreadCpuUs() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_utime.tv_sec * 1e6 + u.ru_utime.tv_usec + u.ru_stime.tv_sec * 1e6 + u.ru_stime.tv_usec;
}

_DEV_ALARM_INFO NowAlarm(int code) {
  _DEV_ALARM_INFO info{};
  const time_t t = time(nullptr);
  tm local{};
  localtime_r(&t, &local);
  info.nYear = local.tm_year + 1900, info.nMonth = local.tm_mon + 1, info.nDay = local.tm_mday;
  info.nHour = local.tm_hour, info.nMinute = local.tm_min, info.nSecond = local.tm_sec;
  info.nAlarmType = code;
  return info;
}

// C producer threads posting `total` alarms at the given rate to `post`.
std::vector<std::thread> Flood(const Options& o, const std::function<void(int camera, int code)>& post,
                               std::atomic<long>& sent) {
  std::vector<std::thread> threads;
  const long perCamera = static_cast<long>(o.rate) * o.seconds / o.cameras;
  const auto gap = std::chrono::microseconds(1000000LL * o.cameras / o.rate);
  for (int c = 0; c < o.cameras; ++c)
    threads.emplace_back([=, &sent] {
      auto next = std::chrono::steady_clock::now();
      for (long i = 0; i < perCamera; ++i) {
        post(c, i % 2 ? 14 : 15);
        ++sent;
        next += gap;
        std::this_thread::sleep_until(next);
      }
    });
  return threads;
}

// Runs the event loop while the flood lasts, measuring the UI thread.
Figures Measure(const Options& o, const std::function<void(int, int)>& post, const std::function<void()>& drain) {
  Figures f;
  std::atomic<long> sent{0};
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0;
  double worst = 0;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    if (last) worst = std::max(worst, (now - last) / 1e6 - 5.0);
    last = now;
  });
  probe.start(5);
  const double cpu0 = ThreadCpuUs();
  std::vector<std::thread> threads = Flood(o, post, sent);
  std::atomic<bool> done{false};
  std::thread joiner([&] {
    for (auto& t : threads) t.join();
    done = true;
  });
  QEventLoop loop;
  QTimer finished;
  QObject::connect(&finished, &QTimer::timeout, [&] {
    if (done) loop.quit();
  });
  finished.start(50);
  loop.exec();
  joiner.join();
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
  f.cpuUsPerAlarm = (ThreadCpuUs() - cpu0) / std::max(1L, sent.load());
  f.worstStallMs = worst;
  f.alarms = sent;
  drain();
  return f;
}

long CountLines(const fs::path& folder, const char* marker) {
  long n = 0;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path());
    std::string line;
    while (std::getline(in, line)) n += line.rfind(marker, 0) == 0;
  }
  return n;
}

// The reference: what the flood costs a bare table and a bare file append.
class BareTarget : public CMsgTarget {
 public:
  BareTarget(const fs::path& file) : m_file(std::fopen(file.c_str(), "ab")) { m_table.setColumnCount(3); }
  ~BareTarget() override {
    if (m_file) std::fclose(m_file);
  }
  LRESULT OnMessage(UINT, WPARAM camera, LPARAM code) override {
    if (m_table.rowCount() >= 16) m_table.removeRow(15);
    m_table.insertRow(0);
    for (int c = 0; c < 3; ++c)
      m_table.setItem(0, c, new QTableWidgetItem(QString("cam %1 / %2").arg(camera).arg(code)));
    std::fprintf(m_file, "<Bare DevName=\"Cam%d\" Type=\"%d\" />\r\n", static_cast<int>(camera),
                 static_cast<int>(code));
    return 0;
  }

 private:
  QTableWidget m_table;
  FILE* m_file;
};

void Print(const char* name, const Figures& f) {
  std::printf("| %s | %ld | %.1f us | %.1f ms | %ld |\n", name, f.alarms, f.cpuUsPerAlarm, f.worstStallMs,
              f.linesFound);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--seconds") o.seconds = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--rate") o.rate = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--cameras") o.cameras = std::max(1, std::atoi(argv[i + 1]));
  }
  char tmpl[] = "/tmp/kavo-bench-alarms-XXXXXX";
  const std::string home = std::string(mkdtemp(tmpl)) + "/";
  setenv("KAVO_HOME", home.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("KAVO_NET_SCOPE", "loopback", 1);
  QApplication app(argc, argv);

  // Ours: the real main window and its alarm pane.
  g_nScreenWidth = 1280, g_nScreenHeight = 1024, g_nMainWndHeight = 1024;
  g_pMirtelCtrl = new FakeMirtelCtrl;
  g_pPulvexCtrl = new kavo::FakePulvexCtrl;
  for (int c = 0; c < o.cameras; ++c) {
    DevInfo d = MakeZeroDevInfo();
    kavo::CopyField(d.DevName, "Camera " + std::to_string(c + 1));
    kavo::CopyField(d.DevId, "cam-" + std::to_string(c + 1));
    kavo::CopyField(d.IPAddr, "127.0.1." + std::to_string(c + 1));
    d.DevType = DEV_TYPE_IPC;
    g_lstDevInfo.push_back(d);
  }
  auto dlg = std::make_unique<CLumoraDlg>();
  dlg->OnInitDialog();
  CLumoraDlg* target = dlg.get();
  Figures ours = Measure(
      o,
      [target](int camera, int code) {
        _DEV_ALARM_SRC key{};
        key.nKind = _DEV_ALARM_SRC::byDevId;
        std::snprintf(key.szDevId, sizeof key.szDevId, "cam-%d", camera + 1);
        const _DEV_ALARM_INFO info = NowAlarm(code);
        PostDevAlarm(target, key, &info, sizeof info);
      },
      [&] {
        dlg->m_bExit = 1;
        dlg->OnClose();  // the saver writes what is still queued
        dlg.reset();
      });
  ours.linesFound = CountLines(fs::path(home) / "Alarm", "<AlarmLog ");

  auto bare = std::make_unique<BareTarget>(fs::path(home) / "bare.txt");
  BareTarget* bareTarget = bare.get();
  Figures reference = Measure(
      o, [bareTarget](int camera, int code) { PostMessage(bareTarget, 0x0401, camera, code); }, [&] { bare.reset(); });
  reference.linesFound = CountLines(home, "<Bare ");

  std::printf("alarm flood: %d cameras, %d alarms a second, %d s\n\n", o.cameras, o.rate, o.seconds);
  std::printf("| run | alarms | UI CPU per alarm | longest UI stall | log lines |\n|---|---|---|---|---|\n");
  Print("main window and alarm pane", ours);
  Print("bare table and file append", reference);
  std::printf("\nUI CPU per alarm, ours / bare: %.2fx\n",
              ours.cpuUsPerAlarm / std::max(0.001, reference.cpuUsPerAlarm));
  std::error_code ec;
  fs::remove_all(home, ec);
  if (ours.linesFound != ours.alarms || ours.alarms == 0) {
    std::fprintf(stderr, "kavo_bench_alarms: %ld alarms sent, %ld log lines found\n", ours.alarms, ours.linesFound);
    return 1;
  }
  return 0;
}

// UI stall benchmark: the longest time the user-interface thread does not
// answer, in the whole program, while peers misbehave and the disk is big:
//   start   16 ONVIF cameras that take the connection and never answer, in
//           16 saved windows at the start
//   drop    such a camera dropped on a window
//   search  a search by file over a month of one-minute files (16 cameras)
//   flood   two devices that flood their control links with pings
//   states  two recorders that flood their channel states (status 27),
//           another state each time, as fast as they are read
//   many    a start with 20,000 devices in the device file
// each beside the same program started with no device (the reference), and
// the close (SIGTERM) of the kavo binary with 30 such cameras in windows,
// with 20,000 devices, and during a cloud login to a platform that takes
// the connection and never answers, beside its close with none. The search also runs beside find(1) listing
// the same folders, and the flood's CPU beside the idle program's.
//
//   kavo_bench_uistall [--seconds S] [--days D] [--keep 1]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDate>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchHome.h"
#include "bench/support/BenchMeasure.h"
#include "bench/support/MinuteRecordTree.h"
#include "bench/uistall/ProgramRun.h"
#include "core/CRegistry.h"
#include "core/GlobalLists.h"
#include "core/RecInfoFile.h"
#include "core/Settings.h"
#include "sdk/cloud/CloudSettings.h"
#include "sys/AppPaths.h"
#include "sys/RegistryStore.h"
#include "sys/TextCodec.h"
#include "tools/devsim/DevSim.h"
#include "tools/devsim/DevSimConfig.h"
#include "tools/silentcam/SilentCamera.h"

namespace fs = std::filesystem;
using namespace kavo::bench;
using Clock = std::chrono::steady_clock;
using Result = std::map<std::string, double>;

namespace {

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::string ProgramFolder() { return fs::path(kavo::ExecutablePath()).parent_path().string(); }

// A data folder of its own beside the program's skin.
std::string NewHome(const char* what) {
  std::string tmpl = std::string("/tmp/kavo-bench-uistall-") + what + "-XXXXXX";
  const std::string home = mkdtemp(tmpl.data()) + std::string("/");
  fs::create_symlink(ProgramFolder() + "/Images", home + "Images");
  return home;
}

DevInfo Device(int i, const char* prefix) {
  DevInfo d = MakeZeroDevInfo();
  const std::string n = std::to_string(i + 1);
  kavo::CopyField(d.DevId, std::string(prefix) + "-" + n);
  kavo::CopyField(d.DevName, std::string(prefix) + " " + n);
  kavo::CopyField(d.GroupName, "Default");
  kavo::CopyField(d.IPAddr, "127.0.0.1");
  d.DevType = DEV_TYPE_IPC;
  return d;
}

// Runs this program with args, its stdout read for the "RESULT k=v" line.
Result RunChild(const std::vector<std::string>& args) {
  std::fflush(stdout);
  std::string command = "'" + kavo::ExecutablePath() + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  FILE* p = popen(command.c_str(), "r");
  Result r;
  if (!p) return r;
  char line[1024];
  while (std::fgets(line, sizeof line, p)) {
    std::string text(line);
    if (text.rfind("RESULT ", 0) != 0) continue;
    std::istringstream in(text.substr(7));
    for (std::string pair; in >> pair;)
      if (const size_t eq = pair.find('='); eq != std::string::npos)
        r[pair.substr(0, eq)] = std::atof(pair.c_str() + eq + 1);
  }
  pclose(p);
  return r;
}

// The child's side: writes the data folder from the parent's description.
int Prepare(int argc, char** argv) {
  const std::string home = Arg(argc, argv, "--home", "");
  if (!OpenBenchHome(home)) return 1;
  g_lstDevInfo.clear();
  const std::string kind = Arg(argc, argv, "--kind", "none");
  const int count = std::atoi(Arg(argc, argv, "--count", "0").c_str());
  const int firstPort = std::atoi(Arg(argc, argv, "--port", "0").c_str());
  if (kind == "cloud") {
    // The saved cloud login the start's automatic login presses, to the platform on firstPort.
    g_nLoginType = 1;
    kavo::CopyField(g_lstLoginInfo.front().SvrIp, "127.0.0.1");
    const std::string key = std::string(kCloudSettingsKey).substr(std::strlen(HKEY_LOCAL_MACHINE) + 1);
    kavo::RegistryStore::CreateKey(kCloudSettingsKey);
    CRegistry reg(HKEY_LOCAL_MACHINE);
    if (!reg.Open(HKEY_LOCAL_MACHINE, key.c_str()) || !reg.WriteString("Port", std::to_string(firstPort).c_str()))
      return 1;
  }
  for (int i = 0; i < count; ++i) {
    const bool flood = kind == "flood" || kind == "states";
    DevInfo d = Device(i, flood ? "Flood" : "Silent");
    if (kind == "onvif") {
      d.OnvifDev = 1;
      kavo::CopyField(d.OnvifSerAddr, "http://127.0.0.1:" + std::to_string(firstPort + i) + "/onvif/device_service");
      kavo::CopyField(d.LoginName, "admin");
      kavo::CopyField(d.LoginPsw, "admin");
    } else if (flood) {
      if (kind == "states") d.DevType = DEV_TYPE_NVR;
      d.PtzPort = firstPort + i;
      d.VisitMod = VISIT_VEK;
      kavo::CopyField(d.LoginName, "admin");
      kavo::CopyField(d.LoginPsw, "flood");
    } else if (kind == "records") {
      kavo::CopyField(d.DevName, "Cam" + std::to_string(i + 1));
    }
    g_lstDevInfo.push_back(d);
  }
  if (kind == "records") {
    auto* strategy = new RecSchemeInfo();
    kavo::CopyField(strategy->SchemeName, "Bench");
    kavo::CopyField(strategy->StoragePath1, Arg(argc, argv, "--records", ""));
    strategy->lstDevInfo.assign(g_lstDevInfo.begin(), g_lstDevInfo.end());
    g_lstRecSchemeInfo.push_back(strategy);
    SaveRecInfo();
  }
  const int windows = std::atoi(Arg(argc, argv, "--windows", "0").c_str());
  SaveBenchHome(std::atoi(Arg(argc, argv, "--layout", "16").c_str()), windows);
  std::printf("RESULT written=1\n");
  return 0;
}

struct Home {
  std::string kind = "none";
  int count = 0, port = 0, windows = 0, layout = 16;
  std::string records;
};

std::string Write(const Home& h, const char* what) {
  const std::string home = NewHome(what);
  const Result r = RunChild({"--prepare", "--home", home, "--kind", h.kind, "--count", std::to_string(h.count),
                             "--port", std::to_string(h.port), "--windows", std::to_string(h.windows), "--layout",
                             std::to_string(h.layout), "--records", h.records});
  if (r.empty()) std::fprintf(stderr, "bench: cannot write the data folder %s\n", home.c_str());
  return r.empty() ? std::string() : home;
}

Result Scenario(const std::string& home, const char* scenario, int seconds, const std::string& extra = {}) {
  std::vector<std::string> args = {"--scenario", scenario, "--home", home, "--seconds", std::to_string(seconds)};
  if (!extra.empty()) args.insert(args.end(), {"--days", extra});
  return RunChild(args);
}

// The kavo binary on the data folder: started, given `upSeconds` to come up
// and open its windows, then SIGTERM; the seconds until it has ended (-1
// when it did not end within 60 s).
double CloseSeconds(const std::string& home, int upSeconds) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("KAVO_HOME", home.c_str(), 1);
    const std::string kavo = ProgramFolder() + "/kavo";
    freopen("/dev/null", "w", stdout);
    execl(kavo.c_str(), "kavo", "autologin", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::seconds(upSeconds));
  const auto t0 = Clock::now();
  kill(pid, SIGTERM);
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return Seconds(t0);
    if (Seconds(t0) > 60) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// A month of one file a minute for each camera, made once under root.
void MakeRecordTree(const std::string& root, int cameras, int days, const QDate& first) {
  const auto t0 = Clock::now();
  for (int c = 0; c < cameras; ++c) MakeMinuteRecordTree(root, "Cam" + std::to_string(c + 1), first, days);
  std::printf("record tree: %d cameras x %d days x 1440 files, made in %.1f s\n", cameras, days, Seconds(t0));
}

// The one-minute load average, which says how busy the machine was.
double LoadAverage() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

double FindSeconds(const std::string& folder) {
  const auto t0 = Clock::now();
  FILE* p = popen(("find '" + folder + "' -type f").c_str(), "r");
  if (!p) return -1;
  for (int c; (c = fgetc(p)) != EOF;) {
  }
  pclose(p);
  return Seconds(t0);
}

void Row(const char* what, const Result& r, const Result& ref, const char* load) {
  if (r.empty() || ref.empty()) {
    std::printf("  %-28s failed\n", what);
    return;
  }
  std::printf("  %-28s %8.1f ms  %8.1f ms  %7.1fx  %s\n", what, r.at("stall"), ref.at("stall"),
              r.at("stall") / std::max(ref.at("stall"), 1.0), load);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scenario = Arg(argc, argv, "--scenario", "");
  if (argc > 1 && std::string(argv[1]) == "--prepare") return Prepare(argc, argv);
  if (!scenario.empty()) {
    setenv("KAVO_HOME", Arg(argc, argv, "--home", "").c_str(), 1);
    return RunProgramScenario(argc, argv, scenario, std::atoi(Arg(argc, argv, "--seconds", "10").c_str()));
  }
  const int seconds = std::atoi(Arg(argc, argv, "--seconds", "10").c_str());
  const int days = std::atoi(Arg(argc, argv, "--days", "30").c_str());
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  setenv("KAVO_NET_SCOPE", "loopback", 1);
  setenv("KAVO_LOG_PORT", "0", 1);
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  // The hostile cameras, on consecutive ports.
  std::vector<std::unique_ptr<kavo::test::CSilentCamera>> silent;
  int base = 0;
  for (int attempt = 0; attempt < 20 && silent.size() < 30; ++attempt) {
    silent.clear();
    base = 20000 + (getpid() % 2000) * 20 + attempt * 40;
    for (int i = 0; i < 30; ++i) {
      silent.push_back(std::make_unique<kavo::test::CSilentCamera>("127.0.0.1", base + i));
      if (!silent.back()->Start()) break;
    }
    if (silent.size() == 30 && silent.back()->Port() == base + 29) break;
  }
  if (silent.size() != 30) {
    std::fprintf(stderr, "bench: no 30 free ports for the silent cameras\n");
    return 1;
  }

  // Two devices that flood their links with pings, two recorders with their channel states.
  DevSimConfig config;
  for (int i = 0; i < 4; ++i) {
    SimDeviceConfig d;
    d.name = "flood" + std::to_string(i + 1);
    d.address = "127.0.0.1";
    d.port = base + 30 + i;
    d.user = "admin";
    d.password = "flood";
    if (i < 2) {
      d.floodPings = true;
    } else {
      d.kind = "nvr";
      d.channels = 4;
      d.channelStates = "1111";
      d.floodStates = true;
    }
    config.devices.push_back(d);
  }
  config.searchPort = 0;
  CDevSim devsim(config);
  std::string error;
  if (!devsim.Start(&error)) {
    std::fprintf(stderr, "bench: devsim: %s\n", error.c_str());
    return 1;
  }

  const Home none;
  const std::string idleHome = Write(none, "idle");
  Home onvif16{"onvif", 16, base, 16, 16, {}};
  const std::string startHome = Write(onvif16, "start");
  Home onvif1{"onvif", 1, base, 0, 4, {}};
  const std::string dropHome = Write(onvif1, "drop");
  Home flood{"flood", 2, base + 30, 0, 4, {}};
  const std::string floodHome = Write(flood, "flood");
  Home states{"states", 2, base + 32, 0, 4, {}};
  const std::string statesHome = Write(states, "states");
  char recTmpl[] = "/tmp/kavo-bench-uistall-records-XXXXXX";
  const std::string records = mkdtemp(recTmpl);
  const QDate first(2026, 11, 1);
  MakeRecordTree(records, 16, days, first);
  Home recordsHome{"records", 16, 0, 0, 16, records};
  const std::string searchHome = Write(recordsHome, "search");
  if (idleHome.empty() || startHome.empty() || dropHome.empty() || floodHome.empty() || statesHome.empty() ||
      searchHome.empty())
    return 1;

  const double loadBefore = LoadAverage();
  const Result idle = Scenario(idleHome, "start", seconds);
  const Result start = Scenario(startHome, "start", seconds);
  const Result drop = Scenario(dropHome, "drop", seconds);
  const Result search = Scenario(searchHome, "search", 2, std::to_string(days));
  const Result flooded = Scenario(floodHome, "flood", seconds);
  const Result statesFlooded = Scenario(statesHome, "flood", seconds);
  const double find = FindSeconds(records + "/Record/Cam1");

  Home many{"none", 20000, 0, 0, 16, {}};
  const std::string manyHome = Write(many, "many");
  const Result manyStart = manyHome.empty() ? Result() : Scenario(manyHome, "start", seconds);

  Home onvif30{"onvif", 30, base, 30, 36, {}};
  const std::string closeHome = Write(onvif30, "close");
  Home cloud{"cloud", 0, silent.front()->Port(), 0, 4, {}};
  const std::string cloudHome = Write(cloud, "cloud");
  const double closeIdle = CloseSeconds(idleHome, 6);
  const double closeHostile = CloseSeconds(closeHome, 6);
  // The automatic cloud login waits for the silent platform from the start.
  const double closeCloud = cloudHome.empty() ? -1 : CloseSeconds(cloudHome, 3);
  const double closeMany = manyHome.empty() ? -1 : CloseSeconds(manyHome, 40);

  std::printf(
      "UI stalls of the whole program, %d s each, on %u cores, load average %.0f to %.0f (the longest wait "
      "of the UI thread)\n",
      seconds, std::thread::hardware_concurrency(), loadBefore, LoadAverage());
  std::printf("  %-28s %11s  %11s  %8s  %s\n", "scenario", "stall", "reference", "ratio", "load");
  Row("start, 16 silent ONVIF", start, idle, "16 cameras that take the connection and never answer");
  Row("drop of a silent ONVIF", drop, idle, "1 such camera dropped on a window");
  Row("search by file", search, idle, "16 cameras x one-minute files; one camera's month listed");
  Row("two devices flood", flooded, idle, "2 devices sending pings as fast as they are read");
  Row("two recorders flood states", statesFlooded, idle, "2 recorders sending channel states; bound 100 ms");
  Row("start, 20,000 devices", manyStart, idle, "after the main window shows; bound 100 ms");
  if (!search.empty())
    std::printf("  search by file: %.0f rows in %.3f s; find(1) over the same folders %.3f s; ratio %.2f\n",
                search.at("rows"), search.at("took"), find, search.at("took") / find);
  if (!flooded.empty() && !idle.empty())
    std::printf("  flood CPU: %.2f s in %.1f s (%.1f%% of a core); idle program %.2f s (%.1f%%); ratio %.2f\n",
                flooded.at("cpu"), flooded.at("seconds"), 100 * flooded.at("cpu") / flooded.at("seconds"),
                idle.at("cpu"), 100 * idle.at("cpu") / idle.at("seconds"),
                flooded.at("cpu") / std::max(idle.at("cpu"), 0.001));
  std::printf("  close after SIGTERM: 30 silent ONVIF cameras in windows %.2f s; no device %.2f s; ratio %.2f\n",
              closeHostile, closeIdle, closeHostile / closeIdle);
  std::printf(
      "  close after SIGTERM (bound 2 s): during a cloud login to a silent platform %.2f s; "
      "20,000 devices %.2f s\n",
      closeCloud, closeMany);

  devsim.Stop();
  if (Arg(argc, argv, "--keep", "0") == "1") return 0;  // the data folders and their logs stay
  for (const std::string& h :
       {idleHome, startHome, dropHome, floodHome, statesHome, searchHome, closeHome, cloudHome, manyHome})
    fs::remove_all(h);
  fs::remove_all(records);
  return 0;
}

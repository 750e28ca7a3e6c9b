// Times for a DevInfo.xml of 10,000 devices: TinyXML's bare parse of the
// file, LoadDevInfo (parse, fields, password decryption) and SaveDevInfo
// (load, rebuild, protect, atomic write).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/AppUtils.h"
#include "core/DevInfoFile.h"
#include "core/GlobalLists.h"
#include "sys/TextCodec.h"

namespace {

constexpr int kDevices = 10000;

std::string DevInfoPath() { return GetAppPath() + "Config/DevInfo.xml"; }

// Clears the global list first, so every call leaves exactly kDevices entries however often it
// runs.
void MakeDevices() {
  g_lstDevInfo.clear();
  std::string name = kavo::Utf8ToGbk("摄像机");
  for (int i = 0; i < kDevices; ++i) {
    DevInfo d = MakeZeroDevInfo();
    std::string ip = "127.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
    kavo::CopyField(d.DevName, name + std::to_string(i));
    kavo::CopyField(d.DevId, ip);
    kavo::CopyField(d.IPAddr, ip);
    kavo::CopyField(d.LoginName, "admin");
    // The passwords repeat in a cycle of seven, pw-0 to pw-6.
    kavo::CopyField(d.LoginPsw, "pw-" + std::to_string(i % 7));
    d.DevType = DEV_TYPE_IPC;
    d.PtzPort = 5000;
    g_lstDevInfo.push_back(d);
  }
  g_lstDevGroupInfo = {DevGroupInfo{"Default", 1}};
}

void BM_TinyXmlBareParse(benchmark::State& state) {
  for (auto _ : state) {
    // The document is created and destroyed inside the loop, so freeing the parsed tree is part of
    // the time.
    TiXmlDocument doc;
    benchmark::DoNotOptimize(doc.LoadFile(DevInfoPath().c_str(), TIXML_ENCODING_LEGACY));
  }
}

void BM_LoadDevInfo(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LoadDevInfo());
  // Read after the timed loop: the size of the global list as the last load left it.
  state.counters["devices"] = static_cast<double>(g_lstDevInfo.size());
}

void BM_SaveDevInfo(benchmark::State& state) {
  // Filled before the loop, so this is not timed and the save does not depend on what an earlier
  // benchmark left in the list.
  MakeDevices();
  for (auto _ : state) SaveDevInfo();
}

BENCHMARK(BM_TinyXmlBareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDevInfo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDevInfo)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::string home = std::filesystem::temp_directory_path() / ("kavo-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(home + "/Config");
  setenv("KAVO_HOME", home.c_str(), 1);
  LoadDevInfo();  // the default file
  MakeDevices();
  // The full file must be on disk before the benchmarks start, because the bare parse only reads
  // it.
  SaveDevInfo();
  std::printf("DevInfo.xml: %d devices, %lld bytes\n", kDevices,
              static_cast<long long>(std::filesystem::file_size(DevInfoPath())));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(home);
  return 0;
}

// The device tree with 10,000 devices in 50 groups, Chinese names in GBK as
// the files hold them: building it, and the search box's pinyin filter.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "core/GlobalLists.h"
#include "devices/CDevTree.h"
#include "sys/TextCodec.h"

namespace {

constexpr int kDevices = 10000;
constexpr int kGroups = 50;

void MakeDevices() {
  g_lstDevGroupInfo.clear();
  g_lstDevInfo.clear();
  for (int g = 0; g < kGroups; ++g) {
    DevGroupInfo group{};
    kavo::CopyField(group.GroupName, kavo::Utf8ToGbk("区域" + std::to_string(g)));
    group.nType = g == 0;
    g_lstDevGroupInfo.push_back(group);
  }
  const char* names[] = {"大门", "停车场", "仓库", "前台", "走廊"};
  for (int i = 0; i < kDevices; ++i) {
    DevInfo dev = MakeZeroDevInfo();
    kavo::CopyField(dev.DevName, kavo::Utf8ToGbk(std::string(names[i % 5]) + "摄像机" + std::to_string(i)));
    kavo::CopyField(dev.DevId, std::to_string(i));
    kavo::CopyField(dev.GroupName, kavo::Utf8ToGbk("区域" + std::to_string(i % kGroups)));
    std::snprintf(dev.IPAddr, sizeof dev.IPAddr, "127.0.%d.%d", i / 250, i % 250 + 1);
    dev.DevType = DEV_TYPE_IPC;
    dev.Online = i % 3 != 0;
    g_lstDevInfo.push_back(dev);
  }
}

void BM_BuildTree10000(benchmark::State& state) {
  CTreeCtrl tree;
  for (auto _ : state) benchmark::DoNotOptimize(CDevTree::GetInstance()->InitDevTree(&tree, TRUE));
}
BENCHMARK(BM_BuildTree10000)->Unit(benchmark::kMillisecond);

void BM_BuildOnlineTree10000(benchmark::State& state) {
  CTreeCtrl tree;
  for (auto _ : state) benchmark::DoNotOptimize(CDevTree::GetInstance()->InitDevTreeByProperty(&tree, TRUE));
}
BENCHMARK(BM_BuildOnlineTree10000)->Unit(benchmark::kMillisecond);

// The initials of the last camera (仓库摄像机9999 = c k s x j 9999): the
// filter walks nearly every item before it matches.
void BM_PinyinSearch10000(benchmark::State& state) {
  CTreeCtrl tree;
  CDevTree::GetInstance()->InitDevTree(&tree, TRUE);
  for (auto _ : state) benchmark::DoNotOptimize(CDevTree::GetInstance()->SearchItem(&tree, "cksxj9999"));
}
BENCHMARK(BM_PinyinSearch10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  MakeDevices();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_lstDevInfo.clear();
  return 0;
}

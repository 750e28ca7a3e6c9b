/*
 * Fills the global device list with loopback RTSP cameras and saves it as a data folder. The home
 * is opened first, then the globals are set, and the save comes last.
 */
#include "bench/grid/BenchDataFolder.h"

#include <string>

#include "bench/support/BenchHome.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "sys/TextCodec.h"

namespace kavo::bench {

namespace {

DevInfo Camera(int i, int rtspPort, bool subStream) {
  DevInfo d = MakeZeroDevInfo();
  const std::string n = std::to_string(i + 1);
  kavo::CopyField(d.DevId, "bench-cam-" + n);
  kavo::CopyField(d.DevName, "Camera " + n);
  kavo::CopyField(d.GroupName, "Default");
  kavo::CopyField(d.IPAddr, "127.0.0.1");
  d.DevType = DEV_TYPE_IPC;
  d.VisitMod = VISIT_RTSP;
  d.VideoPort = rtspPort;
  // A restored window opens the camera's default stream; "cif" is the sub stream.
  if (subStream) kavo::CopyField(d.DefRes, "cif");
  return d;
}

}  // namespace

int WriteBenchDataFolder(const std::string& home, const std::vector<int>& rtspPorts, int windows, bool subStreams) {
  // An empty port list must stop here, since the loop below takes a remainder by its size.
  if (rtspPorts.empty() || !OpenBenchHome(home)) return 1;
  g_nAutoSwitchStream = subStreams ? 1 : 0;
  g_lstDevInfo.clear();
  // Ports are dealt out in turn: with two ports and four windows, cameras 1 and 3 use the first
  // port, 2 and 4 the second.
  for (int i = 0; i < windows; ++i) g_lstDevInfo.push_back(Camera(i, rtspPorts[i % rtspPorts.size()], subStreams));
  SaveBenchHome(windows, windows);
  return 0;
}

}  // namespace kavo::bench

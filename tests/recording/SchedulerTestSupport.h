#pragma once
// A record scheduler over stream sessions on recording fakes (pull client,
// recorder, MP4 writer), with the clock and disks of the test, and passes
// run by the test itself on its own thread.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/GlobalLists.h"
#include "live/CRtspEvents.h"
#include "recording/CRecSchemeManager.h"
#include "sdk/corda/FakeCordaCtrl.h"
#include "sdk/pulvex/FakePulvexCtrl.h"
#include "tests/live/LiveTestSupport.h"
#include "tests/recording/RecordTestSupport.h"

namespace kavo::test {

class SchedulerTest : public ::testing::Test {
 protected:
  SchedulerTest();
  ~SchedulerTest() override;

  void At(int h, int m, int s) { At(LocalTime(2024, 3, 7, h, m, s)); }
  void At(const std::tm& t);
  void Pass();
  // Media parameters for every stream a session carries without them yet:
  // the stream has come up.
  void Feed();
  // A pass, the streams it asked for come up, another pass.
  void Settle();
  // A camera (or other type) in the device list, online, on 127.0.0.1:554.
  DevInfo* Cam(const char* name, const char* id = nullptr, int type = DEV_TYPE_IPC);
  // A camera in a schedule strategy "day" (on path 1, every day from
  // 08:00:00 to 09:00:00), the clock at 08:30:00.
  DevInfo* DayCam(const char* name, RecSchemeInfo** scheme = nullptr);
  // The strategy's member copy of the device.
  static void Join(RecSchemeInfo* s, const DevInfo* dev);
  static FakeCordaCtrl* Recorder(const DevInfo* dev, int session);
  // The recorder calls of both sessions that begin with the prefix.
  static std::vector<std::string> RecorderCalls(const DevInfo* dev, const std::string& prefix);
  std::string Day(const std::string& root, const char* devFolder, const char* type, int y = 2024, int m = 3,
                  int d = 7) const;

  FakeComponents fakes;
  FakePulvexCtrl pulvex;
  TestEnv env;
  TempTree tree;
  std::string d1, d2, d3;  // three storage paths that exist
  DeviceRig rig{&pulvex};
  CRecSchemeManager mgr{nullptr, env.Env()};
};

_MEDIA_PARAM H264Param(int w = 640, int h = 480);

}  // namespace kavo::test

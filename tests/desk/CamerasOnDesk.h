#pragma once
// A test of the running program with the demo's cameras: the desk, the
// cameras' servers and the kavo program, started before each test. The
// test skips where the RTSP server's packages are missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/desk/DemoCameras.h"
#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"

namespace kavo::desk {

class CamerasOnDesk : public ::testing::Test {
 protected:
  // `openInWindows`: the cameras play in the first windows from the start.
  explicit CamerasOnDesk(const std::vector<std::string>& names, bool openInWindows = true)
      : cameras(names), m_openInWindows(openInWindows) {}
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(desk.Ready(&why)) << why;
    if (!cameras.Ready(&why)) GTEST_SKIP() << why;
    cameras.InstallInto(kavo, m_openInWindows);
    ASSERT_TRUE(kavo.Start());
    ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  }

  Desk desk;
  DemoCameras cameras;
  KavoOnDesk kavo{desk};

 private:
  bool m_openInWindows;
};

}  // namespace kavo::desk

// 64 pull clients open one shared mount together, round after round, and a
// mix of mounts: every one must play, and the server must live.
#include <gtest/gtest.h>

#include <string>

#include "PulvexStress.h"

namespace kavo::test {
namespace {

TEST_F(PulvexStressTest, SixtyFourClientsOpenOneSharedMountTogetherTwentyTimes) { Rounds(20, {{"cif", 1, false}}); }

TEST_F(PulvexStressTest, SixtyFourClientsOpenAMixOfMountsTogether) {
  // The camera mounts share their encoders, the others give each client its own.
  server.ShareCameraEncoders(true);
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  Rounds(5, {{"mpeg4", 1, false},
             {"mpeg4cif", 1, false},
             {"h265", 1, false},
             {"h264a", 0, false},
             {"auth/h264", 1, true},
             {"mpeg4", 0, false},
             {"h265a", 1, false},
             {"auth/h264a", 0, true},
             {"basic/h264", 1, true},
             {"bframes", 1, false},
             {"sdponly", 1, false},
             {"udponly", 0, false}});
}

}  // namespace
}  // namespace kavo::test

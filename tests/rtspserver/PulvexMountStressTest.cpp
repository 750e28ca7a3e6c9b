// Every mount of the test server takes 64 pull clients at once.
#include <gtest/gtest.h>

#include <string>

#include "PulvexStress.h"

namespace kavo::test {
namespace {

// Combines the stress fixture with a Mount parameter, so each mount below runs and fails as a test
// of its own.
class PulvexEveryMountTest : public PulvexStressTest, public ::testing::WithParamInterface<Mount> {};

// The list holds one mount, so client index modulo list size is 0 for each client and all 64 share
// that mount, for a single round.
TEST_P(PulvexEveryMountTest, SixtyFourClientsOpenItTogether) { Rounds(1, {GetParam()}); }

INSTANTIATE_TEST_SUITE_P(Mounts, PulvexEveryMountTest,
                         ::testing::Values(Mount{"h264", 1, false}, Mount{"h264a", 0, false}, Mount{"h265", 0, false},
                                           Mount{"h265a", 1, false}, Mount{"red", 1, false},
                                           Mount{"auth/h264", 1, true}, Mount{"auth/h264a", 1, true},
                                           Mount{"basic/h264", 1, true}, Mount{"basic/h264a", 0, true},
                                           Mount{"bframes", 1, false}, Mount{"sdponly", 0, false},
                                           Mount{"udponly", 0, false}, Mount{"hd", 1, false}, Mount{"cif", 0, false},
                                           Mount{"mpeg4", 1, false}, Mount{"mpeg4cif", 0, false},
                                           Mount{"stream1", 1, false}, Mount{"stream2", 0, false}),
                         [](const auto& info) {
                           // The transport goes into the name next to the path, so
                           // Mount{"auth/h264", 1, true} becomes auth_h264_tcp.
                           std::string name = info.param.path + (info.param.transport ? "_tcp" : "_udp");
                           // gtest accepts only letters, digits and underscores in a parameter
                           // name, so the slash of a path must go.
                           for (char& ch : name)
                             if (ch == '/') ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace kavo::test

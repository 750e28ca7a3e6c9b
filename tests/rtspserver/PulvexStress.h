#pragma once
// Many clients of the program's own pull client opening the test server at
// once: a fixture that opens them together, round after round, and says
// which did not play.
#include <ostream>
#include <string>
#include <vector>

#include "tests/media/MediaTestSupport.h"

namespace kavo::test {

struct Mount {
  std::string path;
  long transport;  // 0 UDP, 1 TCP
  bool login;      // with the server's user and password
};

void PrintTo(const Mount& m, std::ostream* os);

class PulvexStressTest : public RtspServerTest {
 protected:
  // Opens 64 streams at once, spread over the mounts in turn, and waits
  // until every one has delivered its first frames. Empty when all played;
  // else how many did not, the first few with the codes each saw.
  std::string PlayTogether(const std::vector<Mount>& mounts);
  // PlayTogether `rounds` times; fails the test at the first failing round.
  void Rounds(int rounds, const std::vector<Mount>& mounts);
};

}  // namespace kavo::test

// Many clients of the program's own pull client opening the test server at
// once, round after round: every one must play, and the server must live.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <memory>
#include <string>
#include <vector>

#include "sdk/pulvex/CPulvexCtrl.h"
#include "tests/media/MediaTestSupport.h"

namespace kavo::test {
namespace {

constexpr int kClients = 64;
constexpr size_t kFramesEach = 3;  // a key frame and what follows it
constexpr int kRoundTimeoutMs = 60000;
constexpr int kFailuresShown = 8;

struct Mount {
  std::string path;
  long transport;  // 0 UDP, 1 TCP
  bool login;      // with the server's user and password
};

// What the client said last about a stream, if anything.
std::string LastText(const RecordingSink& sink, long id) {
  for (auto it = sink.statuses.rbegin(); it != sink.statuses.rend(); ++it)
    if (it->stream == id && !it->text.empty()) return " (\"" + it->text + "\")";
  return {};
}

class PulvexStressTest : public RtspServerTest {
 protected:
  // Opens kClients streams at once, spread over the mounts in turn, and
  // waits until every one has delivered its first frames. Empty when all
  // played; else which did not, with the codes each saw.
  std::string PlayTogether(const std::vector<Mount>& mounts) {
    RecordingSink sink;
    CPulvexCtrl ctrl;
    ctrl.Advise(&sink);
    std::vector<long> ids;
    std::vector<ReadFrames> frames(kClients);
    for (int i = 0; i < kClients; ++i) {
      const Mount& m = mounts[i % mounts.size()];
      ids.push_back(ctrl.AddStream(server.Url(m.path).c_str(), m.login ? CRtspTestServer::User() : "",
                                   m.login ? CRtspTestServer::Password() : "", m.transport));
      ctrl.RegisterReader(ids.back(), ids.back());
    }
    auto played = [&](int i) { return frames[i].video.size() >= kFramesEach; };
    WaitUntil(
        [&] {
          bool all = true;
          for (int i = 0; i < kClients; ++i) {
            if (played(i)) continue;
            while (frames[i].Poll(ctrl, ids[i]) && !played(i)) {
            }
            all = all && played(i);
          }
          return all || !server.Alive();
        },
        kRoundTimeoutMs);
    std::string failures;
    int failed = 0;
    for (int i = 0; i < kClients; ++i) {
      std::string failure;
      if (!played(i))
        failure = "client " + std::to_string(i) + " (" + mounts[i % mounts.size()].path + ") got " +
                  std::to_string(frames[i].video.size()) + " frames, codes " +
                  ::testing::PrintToString(sink.Codes(ids[i])) + LastText(sink, ids[i]);
      else if (frames[i].video.front().nFlag != 1)
        failure = "client " + std::to_string(i) + " began without a key frame";
      if (failure.empty()) continue;
      if (++failed <= kFailuresShown) failures += failure + "\n";
    }
    if (failed > 0)
      failures = std::to_string(failed) + " of " + std::to_string(kClients) + " clients did not play:\n" + failures;
    for (long id : ids) ctrl.DeleteStream(id);
    ctrl.Unadvise(&sink);
    ctrl.Close();
    return failures + server.ExitReport();
  }

  void Rounds(int rounds, const std::vector<Mount>& mounts) {
    for (int round = 0; round < rounds; ++round) {
      QElapsedTimer timer;
      timer.start();
      std::string failures = PlayTogether(mounts);
      ASSERT_TRUE(failures.empty()) << "round " << round << ": " << failures;
      RecordProperty("round" + std::to_string(round) + "_ms", static_cast<int>(timer.elapsed()));
    }
  }
};

TEST_F(PulvexStressTest, SixtyFourClientsOpenOneSharedMountTogetherTwentyTimes) {
  Rounds(20, {{"cif", 1, false}});
}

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

void PrintTo(const Mount& m, std::ostream* os) { *os << m.path << (m.transport ? "/tcp" : "/udp"); }

class PulvexEveryMountTest : public PulvexStressTest, public ::testing::WithParamInterface<Mount> {};

TEST_P(PulvexEveryMountTest, SixtyFourClientsOpenItTogether) { Rounds(1, {GetParam()}); }

INSTANTIATE_TEST_SUITE_P(
    Mounts, PulvexEveryMountTest,
    ::testing::Values(Mount{"h264", 1, false}, Mount{"h264a", 0, false}, Mount{"h265", 0, false},
                      Mount{"h265a", 1, false}, Mount{"red", 1, false}, Mount{"auth/h264", 1, true},
                      Mount{"auth/h264a", 1, true}, Mount{"basic/h264", 1, true}, Mount{"basic/h264a", 0, true},
                      Mount{"bframes", 1, false}, Mount{"sdponly", 0, false}, Mount{"udponly", 0, false},
                      Mount{"hd", 1, false}, Mount{"cif", 0, false}, Mount{"mpeg4", 1, false},
                      Mount{"mpeg4cif", 0, false}, Mount{"stream1", 1, false}, Mount{"stream2", 0, false}),
    [](const auto& info) {
      std::string name = info.param.path + (info.param.transport ? "_tcp" : "_udp");
      for (char& ch : name)
        if (ch == '/') ch = '_';
      return name;
    });

}  // namespace
}  // namespace kavo::test

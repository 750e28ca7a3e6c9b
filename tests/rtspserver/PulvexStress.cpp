/*
 * Opens 64 streams through one CPulvexCtrl, polls them until each has its frames, the server dies
 * or the time is up, and turns whatever is missing into text. An empty text means success, and
 * Rounds repeats the whole cycle until a round returns anything else. One RecordingSink collects
 * the statuses of all the streams and is read only to explain a failure.
 */
#include "PulvexStress.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "sdk/pulvex/CPulvexCtrl.h"

namespace kavo::test {
namespace {

constexpr int kClients = 64;
constexpr size_t kFramesEach = 3;  // a key frame and what follows it
constexpr int kRoundTimeoutMs = 60000;
constexpr int kFailuresShown = 8;

// What the client said last about a stream, if anything.
std::string LastText(const RecordingSink& sink, long id) {
  // All clients report into the same sink, so this filters by stream id, goes from the newest
  // status back and passes over those without text.
  for (auto it = sink.statuses.rbegin(); it != sink.statuses.rend(); ++it)
    if (it->stream == id && !it->text.empty()) return " (\"" + it->text + "\")";
  return {};
}

}  // namespace

void PrintTo(const Mount& m, std::ostream* os) { *os << m.path << (m.transport ? "/tcp" : "/udp"); }

std::string PulvexStressTest::PlayTogether(const std::vector<Mount>& mounts) {
  RecordingSink sink;
  CPulvexCtrl ctrl;
  ctrl.Advise(&sink);
  std::vector<long> ids;
  // Index i means the same client in frames and ids, and picks its mount as well.
  std::vector<ReadFrames> frames(kClients);
  for (int i = 0; i < kClients; ++i) {
    // With 12 mounts, clients 0, 12 and 24 share the first one. The list must not be empty, or the
    // modulo divides by zero.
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
          // Takes what is ready for this client and stops at three frames or when Poll has nothing
          // more to give.
          while (frames[i].Poll(ctrl, ids[i]) && !played(i)) {
          }
          // There is no early exit on a client that lags, so each pass still polls the ones after
          // it.
          all = all && played(i);
        }
        // A dead server ends the wait at once instead of using up the full minute.
        return all || !server.Alive();
      },
      kRoundTimeoutMs);
  std::string failures;
  int failed = 0;
  for (int i = 0; i < kClients; ++i) {
    std::string failure;
    // The key frame check sits in the else branch because front() needs a frame, which played(i)
    // guarantees.
    if (!played(i))
      failure = "client " + std::to_string(i) + " (" + mounts[i % mounts.size()].path + ") got " +
                std::to_string(frames[i].video.size()) + " frames, codes " +
                ::testing::PrintToString(sink.Codes(ids[i])) + LastText(sink, ids[i]);
    else if (frames[i].video.front().nFlag != 1) failure = "client " + std::to_string(i) + " began without a key frame";
    if (failure.empty()) continue;
    // Every failure is counted, but only the first eight are spelled out.
    if (++failed <= kFailuresShown) failures += failure + "\n";
  }
  if (failed > 0)
    failures = std::to_string(failed) + " of " + std::to_string(kClients) + " clients did not play:\n" + failures;
  // The streams go first, then the sink, then the control. The sink is declared before the control
  // and so outlives it.
  for (long id : ids) ctrl.DeleteStream(id);
  ctrl.Unadvise(&sink);
  ctrl.Close();
  // The exit report is added even if all clients played, so a server that died afterwards still
  // fails the round.
  return failures + server.ExitReport();
}

void PulvexStressTest::Rounds(int rounds, const std::vector<Mount>& mounts) {
  for (int round = 0; round < rounds; ++round) {
    QElapsedTimer timer;
    timer.start();
    std::string failures = PlayTogether(mounts);
    // The assertion returns from Rounds, so later rounds are skipped and a time is recorded only
    // for rounds that passed.
    ASSERT_TRUE(failures.empty()) << "round " << round << ": " << failures;
    RecordProperty("round" + std::to_string(round) + "_ms", static_cast<int>(timer.elapsed()));
  }
}

}  // namespace kavo::test

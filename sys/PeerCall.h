#pragma once
// No exchange with a peer runs on the user-interface thread: PeerCall runs
// the exchange on a worker thread and hands its result to `done` on the
// application's thread, unless `receiver` is gone by then (its answer is
// dropped). Calls of one lane run one after another in the order they were
// made (a camera's move before its stop); calls without a lane run side by
// side. JoinPeerCalls joins every worker: the close calls it once the
// exchanges were told to stop, and the program's end at the latest.
#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace kavo {

using PeerWork = std::function<std::function<void()>()>;
void StartPeerCall(const std::string& lane, QObject* receiver, PeerWork work);

// work() -> R runs on a worker; done(R) on the application's thread.
template <typename Work, typename Done>
void PeerCall(const std::string& lane, QObject* receiver, Work work, Done done) {
  StartPeerCall(lane, receiver, [work = std::move(work), done = std::move(done)]() mutable -> std::function<void()> {
    auto result = std::make_shared<decltype(work())>(work());
    return [done, result] { done(std::move(*result)); };
  });
}

// A call whose answer nobody waits for (a camera's move): in its lane's order.
void PeerSend(const std::string& lane, std::function<void()> work);

// For a caller whose contract is to return the peer's answer (a login that
// hands back its handle): the exchange runs on a thread of its own while
// this thread goes on with its events (paints, timers, posted work), the
// operator's input held back until the answer, which is returned.
void AwaitPeerCall(const std::function<void()>& work);
// True while the application thread is inside such a wait: what it runs
// meanwhile (a close) must not destroy the caller that the answer returns to.
bool AwaitingPeer();
template <typename Work>
auto AwaitPeer(Work work) -> decltype(work()) {
  decltype(work()) result{};
  AwaitPeerCall([&] { result = work(); });
  return result;
}

// Joins every worker; calls made later start new ones.
void JoinPeerCalls();
// Workers running or waiting to be joined (tests).
int PeerCallsRunning();

}  // namespace kavo

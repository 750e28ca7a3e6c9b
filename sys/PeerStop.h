#pragma once
// The program's stop of every exchange with a peer (cameras, the cloud):
// once raised, an exchange in flight ends at once and a new one does not
// start, so a close never waits for a peer that takes the connection and
// stays silent. Tests lower it again between cases.
namespace kavo {

void StopPeerExchanges();
void ResumePeerExchanges();
bool PeerExchangesStopped();
// Readable while the stop is raised: the waits of the exchanges poll it.
int PeerStopFd();
// Waits up to timeoutMs for `events` on a peer's socket: true once it is
// ready, false at the time limit, on an error or once the stop is raised.
bool WaitForPeer(int fd, short events, int timeoutMs);

}  // namespace kavo

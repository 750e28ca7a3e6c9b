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

}  // namespace kavo

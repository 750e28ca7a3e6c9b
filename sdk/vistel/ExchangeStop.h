#pragma once
// The program's stop of every ONVIF exchange: once raised, an exchange in
// flight ends at once with kOvfCancelled and a new one does not start, so
// a close never waits for a camera that takes the connection and stays
// silent. Tests lower it again between cases.
namespace vistel {

void StopAllExchanges();
void ResumeExchanges();
bool ExchangesStopped();
// Readable while the stop is raised; for the waits of the library.
int ExchangeStopFd();

}  // namespace vistel

#pragma once
// Tunables of the library: where discovery goes and how long exchanges may
// take. The defaults are the standard's port and group and times that keep
// a user-interface thread responsive; tests move the port.
#include <string>

#include "HttpClient.h"

namespace vistel {

struct Options {
  int discoveryPort = 3702;
  std::string discoveryGroup = "239.255.255.250";
  int probeRepeatMs = 3000;      // a search probes again this often
  int probeWaitMs = 1500;        // OVF_GetAddrByIP waits this long for a match
  int subscriptionSeconds = 60;  // requested lifetime of a pull point, renewed at half
  int pullTimeoutSeconds = 5;    // PullMessages long-poll
  int retryMs = 5000;            // before a lost subscription is made again
  HttpLimits http;
};

Options GetOptions();
void SetOptions(const Options& options);

}  // namespace vistel

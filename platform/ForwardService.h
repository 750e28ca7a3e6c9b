#pragma once
// The forwarding service's stored settings (Config/ForwardInfo.xml), the
// computer's IPv4 addresses it may listen on, and the detaching of every
// served stream when the service stops.
#include <string>
#include <vector>

#include "core/Records.h"
#include "live/CRelaySession.h"

namespace kavo::relay {

struct ForwardSettings {
  std::string ip;
  int port = 8899;
  int channels = 100;  // forwarded videos
  int users = 10;
  int running = 0;
};

// False when the file is missing (then created with its default text) or
// holds no Forward element; values are range-checked (port 1..65535,
// counts 1..999) and keep their defaults otherwise.
bool ReadForwardSettings(ForwardSettings& settings);
// Replaces the root's children by one Forward element; false when the file
// does not load.
bool SaveForwardSettings(const ForwardSettings& settings);

// The computer's IPv4 addresses in dotted form, loopback included, sorted.
std::vector<std::string> LocalIpv4Addresses();

// Every stream session whose relay is active lets its peers go (they are
// told the service stopped); a stream that served only the relay (not
// shown, not recorded) is stopped as well.
void DetachForwardedStreams();
// The relays of one record (of one stream type, or all for -1) end, their
// peers told why; their streams stop when `stopAlways` or when nothing else
// uses them.
void DetachRelays(DevInfo& dev, int streamType, bool stopAlways, RelayEnd why);
// The peer of `link` closed its video of one stream type of the record:
// only its feeds end; the relay ends with the last one.
void DetachPeerFeeds(DevInfo& dev, int streamType, int link);

bool ValidPort(int port);
bool ValidCount(int count);

}  // namespace kavo::relay

#pragma once
// The network scope that every sender of discovery traffic obeys (LAN search
// broadcasts, WS-Discovery multicast, ICMP scans, the automatic add).
// KAVO_NET_SCOPE=loopback confines them to 127.0.0.0/8 and the loopback
// interface; anything else (or unset) means the whole LAN.
#include <netinet/in.h>

#include <string>
#include <vector>

namespace kavo {

bool NetScopeIsLoopback();

// True when this process may change the machine's network tables (it holds
// CAP_NET_ADMIN in its effective set).
bool MayAdministerNetwork();

// True when sending to this IPv4 address (network byte order) is allowed.
bool NetScopeAllows(in_addr_t addr);
bool NetScopeAllows(const std::string& dottedAddress);

// The broadcast or multicast destination a discovery sender should use in
// the current scope: the given one on the LAN, 127.255.255.255 (broadcast)
// or 127.0.0.1 (multicast, sent on loopback) under loopback scope.
std::string NetScopeBroadcastAddress(const std::string& lanBroadcast);
std::string NetScopeMulticastAddress(const std::string& lanGroup);

// The interfaces a discovery sender goes out on one by one when the host
// has no route for the broadcast or the group (a camera network of its own,
// without a gateway): each IPv4 interface that is up and not loopback, with
// its address and its directed broadcast (address | ~mask, also where the
// address was given without one), in network byte order. Empty under
// loopback scope.
struct LanInterface {
  in_addr_t address;
  in_addr_t broadcast;
  bool canBroadcast;
  bool canMulticast;
};
std::vector<LanInterface> LanInterfaces();

}  // namespace kavo

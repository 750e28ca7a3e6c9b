/*
 * Decides where discovery traffic may go, from an environment variable that is read again on each
 * call. The address check, the broadcast and multicast choices and the interface list all ask the
 * same loopback test. The capability check is separate and reads the process's own status from
 * /proc.
 */
#include "NetScope.h"

#include <fstream>
#include <string>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <cstdlib>
#include <cstring>

namespace kavo {

bool NetScopeIsLoopback() {
  const char* scope = std::getenv("KAVO_NET_SCOPE");
  return scope && std::strcmp(scope, "loopback") == 0;
}

bool NetScopeAllows(in_addr_t addr) {
  if (!NetScopeIsLoopback()) return true;
  return (ntohl(addr) >> 24) == 127;
}

bool NetScopeAllows(const std::string& dottedAddress) {
  in_addr a{};
  // Text that is not a dotted IPv4 address passes in LAN scope but is refused under loopback.
  if (inet_pton(AF_INET, dottedAddress.c_str(), &a) != 1) return !NetScopeIsLoopback();
  return NetScopeAllows(a.s_addr);
}

std::string NetScopeBroadcastAddress(const std::string& lanBroadcast) {
  return NetScopeIsLoopback() ? "127.255.255.255" : lanBroadcast;
}

std::string NetScopeMulticastAddress(const std::string& lanGroup) {
  return NetScopeIsLoopback() ? "127.0.0.1" : lanGroup;
}

bool MayAdministerNetwork() {
  std::ifstream status("/proc/self/status");
  constexpr unsigned kCapNetAdmin = 12;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("CapEff:", 0) != 0) continue;
    // Skips the 7 characters of the label; the rest is a hex mask, so 0x1000 shifted by 12 gives
    // 1.
    const unsigned long long caps = std::strtoull(line.c_str() + 7, nullptr, 16);
    return (caps >> kCapNetAdmin) & 1;
  }
  return false;
}

std::vector<LanInterface> LanInterfaces() {
  std::vector<LanInterface> out;
  ifaddrs* list = nullptr;
  if (NetScopeIsLoopback() || getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    const unsigned flags = a->ifa_flags;
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_netmask || !(flags & IFF_UP) ||
        (flags & IFF_LOOPBACK))
      continue;
    const in_addr_t address = reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
    const in_addr_t mask = reinterpret_cast<sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr;
    out.push_back({address, address | ~mask, (flags & IFF_BROADCAST) != 0, (flags & IFF_MULTICAST) != 0});
  }
  freeifaddrs(list);
  return out;
}

}  // namespace kavo

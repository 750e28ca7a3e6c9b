/*
 * Collects the host's interface, gateway and name servers from system sources. ReadHostNet reads
 * the route table once and uses the same text both to choose the interface and to find its
 * gateway. The Parse functions work on text alone and touch no system state. PickFreeAddress is
 * independent of them and needs just a host address and a list of addresses to avoid.
 */
#include "sdk/findra/LocalNetParams.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "sys/NetScope.h"

namespace findra {
namespace {

std::string Dotted(in_addr addr) {
  char buf[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &addr, buf, sizeof buf);
  return buf;
}

// A file that cannot be opened gives an empty text, in which the parsers simply find nothing.
std::string ReadText(const char* path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The interface whose address stands for this host: loopback under the
// loopback scope, else the one with the default route, else the first up
// IPv4 interface that is not loopback.
bool PickInterface(HostNet& net, const std::string& routeText) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool loopback = kavo::NetScopeIsLoopback();
  bool found = false;
  // Pass 0 accepts only an interface with a default route, pass 1 any that is up. Under the
  // loopback scope the route test is skipped, so pass 0 already finds the loopback interface.
  for (int pass = 0; pass < 2 && !found; ++pass) {
    for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
      // getifaddrs may list an interface without an address, so the pointer is tested before the
      // family is read.
      if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
      bool isLoop = (a->ifa_flags & IFF_LOOPBACK) != 0;
      if (isLoop != loopback) continue;
      if (!loopback && pass == 0 && ParseDefaultGateway(routeText, a->ifa_name).empty()) continue;
      net.iface = a->ifa_name;
      net.address = Dotted(reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr);
      if (a->ifa_netmask) net.netmask = Dotted(reinterpret_cast<sockaddr_in*>(a->ifa_netmask)->sin_addr);
      found = true;
    }
  }
  // The names and addresses were copied into strings, so nothing in net points into the list when
  // it is freed.
  freeifaddrs(list);
  return found;
}

}  // namespace

std::string ParseDefaultGateway(const std::string& procNetRoute, const std::string& iface) {
  std::istringstream in(procNetRoute);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, dest, gateway;
    // Destination 00000000 marks the default route. Lines of other interfaces or with too few
    // fields are skipped.
    if (!(fields >> name >> dest >> gateway) || name != iface || dest != "00000000") continue;
    // The kernel writes the address as the hex of its in-memory word.
    in_addr addr;
    // On a little-endian host "0101A8C0" becomes the bytes C0 A8 01 01, which is 192.168.1.1. No
    // ntohl is needed, as s_addr already holds the in-memory order.
    addr.s_addr = static_cast<in_addr_t>(std::stoul(gateway, nullptr, 16));
    return Dotted(addr);
  }
  return {};
}

std::vector<std::string> ParseNameservers(const std::string& resolvConf) {
  std::vector<std::string> out;
  std::istringstream in(resolvConf);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key, value;
    in_addr probe;
    // Parsing as AF_INET drops IPv6 servers as well as malformed values.
    if (fields >> key >> value && key == "nameserver" && inet_pton(AF_INET, value.c_str(), &probe) == 1)
      out.push_back(value);
  }
  return out;
}

std::string PickFreeAddress(const std::string& hostAddress, const std::vector<std::string>& taken) {
  in_addr host;
  if (inet_pton(AF_INET, hostAddress.c_str(), &host) != 1) return {};
  uint32_t base = ntohl(host.s_addr) & 0xFFFFFF00u;
  for (uint32_t last = 2; last <= 254; ++last) {
    in_addr candidate;
    candidate.s_addr = htonl(base | last);
    std::string text = Dotted(candidate);
    // Taken addresses are compared as text, so they must be in the plain dotted form that
    // inet_ntop writes.
    if (candidate.s_addr == host.s_addr || std::find(taken.begin(), taken.end(), text) != taken.end()) continue;
    return text;
  }
  return {};
}

HostNet ReadHostNet() {
  HostNet net;
  std::string routes = ReadText("/proc/net/route");
  // Without a usable interface every field stays empty, the name servers included.
  if (!PickInterface(net, routes)) return net;
  net.gateway = kavo::NetScopeIsLoopback() ? net.address : ParseDefaultGateway(routes, net.iface);
  std::vector<std::string> servers = ParseNameservers(ReadText("/etc/resolv.conf"));
  if (servers.size() > 0) net.dns1 = servers[0];
  if (servers.size() > 1) net.dns2 = servers[1];
  return net;
}

}  // namespace findra

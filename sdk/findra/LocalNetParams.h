#pragma once
// This host's own network parameters, read from the system without sending
// anything: the interface address and mask (getifaddrs), the default
// gateway (/proc/net/route) and the name servers (/etc/resolv.conf). Under
// KAVO_NET_SCOPE=loopback the loopback interface stands for the host's
// network and its own address for the gateway.
#include <string>
#include <vector>

namespace findra {

struct HostNet {
  std::string iface;
  std::string address;
  std::string netmask;
  std::string gateway;
  std::string dns1;
  std::string dns2;
};

HostNet ReadHostNet();

// The default gateway of `iface` in the text of /proc/net/route; empty when none.
std::string ParseDefaultGateway(const std::string& procNetRoute, const std::string& iface);
// The IPv4 name servers of a resolv.conf text, in order.
std::vector<std::string> ParseNameservers(const std::string& resolvConf);
// The lowest address .2 to .254 of the /24 of `hostAddress` that is neither
// the host nor one of `taken`; empty when none is left.
std::string PickFreeAddress(const std::string& hostAddress, const std::vector<std::string>& taken);

}  // namespace findra

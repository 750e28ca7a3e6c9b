#include "devices/IDevicesHost.h"

#include <atomic>

namespace {
std::atomic<IDevicesHost*> g_host{nullptr};
}  // namespace

IDevicesHost& DevicesHost() {
  static IDevicesHost none;
  IDevicesHost* host = g_host.load();
  return host ? *host : none;
}

void SetDevicesHost(IDevicesHost* host) { g_host.store(host); }

#include "devices/IDevicesHost.h"

#include <atomic>

namespace {
std::atomic<IDevicesHost*> g_host{nullptr};

// Until the application installs its host nothing is started.
class NoDevicesHost : public IDevicesHost {
 public:
  void StartAutoAdd(UINT, bool) override {}
};

}  // namespace

IDevicesHost& DevicesHost() {
  static NoDevicesHost none;
  IDevicesHost* host = g_host.load();
  return host ? *host : none;
}

void SetDevicesHost(IDevicesHost* host) { g_host.store(host); }

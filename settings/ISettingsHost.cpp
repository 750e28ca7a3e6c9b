#include "settings/ISettingsHost.h"

#include "sys/StringTable.h"

namespace {
ISettingsHost* g_host = nullptr;  // user-interface thread only
}  // namespace

ISettingsHost& SettingsHost() {
  static ISettingsHost none;
  return g_host ? *g_host : none;
}

void SetSettingsHost(ISettingsHost* host) { g_host = host; }

void ISettingsHost::ShowMessage(unsigned stringId) { ShowMainMessage(LoadString(stringId)); }

#include "ptz/IPtzHost.h"

#include "core/Log.h"

void IPtzHost::SetPtzPreset(int channel, int operation, const std::string& text) {
  WriteLog(6, "PTZ: platform preset call not sent (no relay platform), channel=%d, operation=%d, cmd=%s", channel,
           operation, text.c_str());
}

void IPtzHost::RspInvitePreset(const DevInfo& dev, const std::string&) {
  WriteLog(6, "PTZ: preset list of DevName=%s not passed to the relay platform (none linked in)", dev.DevName);
}

namespace {
IPtzHost g_none;
IPtzHost* g_host = nullptr;
}  // namespace

IPtzHost& PtzHost() { return g_host ? *g_host : g_none; }
void SetPtzHost(IPtzHost* host) { g_host = host; }

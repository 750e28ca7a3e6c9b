#include "live/ILiveHost.h"

namespace {
ILiveHost g_defaultHost;
ILiveHost* g_host = &g_defaultHost;
}  // namespace

ILiveHost* LiveHost() { return g_host; }
void SetLiveHost(ILiveHost* host) { g_host = host ? host : &g_defaultHost; }

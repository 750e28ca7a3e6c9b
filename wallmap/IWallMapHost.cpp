#include "wallmap/IWallMapHost.h"

namespace {
IWallMapHost g_idle;
IWallMapHost* g_host = &g_idle;
}  // namespace

IWallMapHost& WallMapHost() { return *g_host; }
void SetWallMapHost(IWallMapHost* host) { g_host = host ? host : &g_idle; }

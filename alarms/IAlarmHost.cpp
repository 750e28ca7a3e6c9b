#include "alarms/IAlarmHost.h"

namespace {
IAlarmHost g_none;
IAlarmHost* g_host = nullptr;
}  // namespace

IAlarmHost& AlarmHost() { return g_host ? *g_host : g_none; }
void SetAlarmHost(IAlarmHost* host) { g_host = host; }

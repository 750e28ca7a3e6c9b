// A test-only library with HaldenConfig's six entry points that records its
// calls, so the hosts' HaldenConfig sequence is tested without the real
// library (which has tests of its own). It makes no window.
#include <QRect>

#include <mutex>
#include <string>

#include "settings/RemoteConfigLibs.h"

using remotecfg::CfgRect;

namespace {
// Records how a host uses the configuration library: each Halden function adds a line with its
// name and arguments to g_calls, which Probe_Calls hands over and empties. g_open links init, show
// and close, so their results follow the order of the calls.
std::mutex g_mutex;
std::string g_calls;
long g_nextLogin = 0;  // 0: count up from 1
long g_logins = 0;
bool g_open = false;
void Record(const std::string& call) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls += call + "\n";
}
// A std::string must not be built from null, so null is recorded as empty text.
std::string Text(const char* s) { return s ? s : ""; }
}  // namespace

// C linkage keeps the plain names, by which a loaded library's functions are looked up.
#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

PROBE_EXPORT int Halden_LoadLanguage(int code) {
  Record("Halden_LoadLanguage(" + std::to_string(code) + ")");
  return 1;
}
PROBE_EXPORT long Halden_ConfigInitKavo(const char* address, int port, const char* user, const char* password) {
  // The password is recorded as *** or as nothing, never as itself.
  Record("Halden_ConfigInitKavo(" + Text(address) + "," + std::to_string(port) + "," + Text(user) + "," +
         (Text(password).empty() ? "" : "***") + ")");
  g_open = true;
  // A value preset by Probe_NextLogin is used once; otherwise handles count 1, 2, 3.
  const long r = g_nextLogin ? g_nextLogin : ++g_logins;
  g_nextLogin = 0;
  return r;
}
PROBE_EXPORT int Halden_ShowConfigByKavo(long handle, QWidget* parent, CfgRect r) {
  Record("Halden_ShowConfigByKavo(" + std::to_string(handle) + "," + (parent ? "parent" : "null") + "," +
         std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + ")");
  return g_open ? 1 : 0;
}
PROBE_EXPORT int Halden_MoveWindow(int narrow) {
  Record("Halden_MoveWindow(" + std::to_string(narrow) + ")");
  return 1;
}
PROBE_EXPORT int Halden_CloseDlgByKavo() {
  Record("Halden_CloseDlgByKavo()");
  const bool was = g_open;
  g_open = false;
  // A second close in a row returns 0.
  return was ? 1 : 0;
}
PROBE_EXPORT int DllPreTranslateMessage(QObject*, QEvent*) { return 0; }

PROBE_EXPORT const char* Probe_Calls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Static, so the returned pointer stays valid until the next call.
  static std::string copy;
  copy = g_calls;
  g_calls.clear();
  return copy.c_str();
}
PROBE_EXPORT void Probe_NextLogin(long value) { g_nextLogin = value; }

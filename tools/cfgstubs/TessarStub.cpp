// The stand-in Tessar library: one configuration window at a time, filling
// the host's window.
#include <QPointer>

#include <string>

#include "tools/cfgstubs/StubWindow.h"

namespace {
// Becomes null by itself when the window is destroyed, also when it is closed by hand, since it
// deletes itself on close. The deletes below then act on null.
QPointer<cfgstub::StubWindow> g_window;
// Null becomes "", because a std::string must not be built from a null pointer.
std::string Text(const char* s) { return s ? s : ""; }
}  // namespace

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

STUB_EXPORT int Tessar_LoadLanguage(int code) {
  cfgstub::Record("Tessar_LoadLanguage(" + std::to_string(code) + ")");
  return 1;
}

STUB_EXPORT int Tessar_HideConfigByKavo() {
  cfgstub::Record("Tessar_HideConfigByKavo()");
  delete g_window.data();
  return 1;
}

STUB_EXPORT int Tessar_ShowConfigByKavo(const char* user, const char* address, int port, QWidget* parent) {
  cfgstub::Record("Tessar_ShowConfigByKavo(" + Text(user) + "," + Text(address) + "," + std::to_string(port) + ")");
  const long result = cfgstub::TakeResult(1);
  // A result of zero or less, such as a set -1, leaves a window that is already open in place.
  // Without a parent the result is still returned, 1 by default, and no window appears.
  if (result <= 0 || !parent) return static_cast<int>(result);
  delete g_window.data();
  g_window = new cfgstub::StubWindow(parent, "Tessar", QString::fromUtf8(Text(address).c_str()), port,
                                     QString::fromUtf8(Text(user).c_str()));
  g_window->setGeometry(parent->rect());
  g_window->show();
  return static_cast<int>(result);
}

STUB_EXPORT const char* CfgStub_Calls() { return cfgstub::Calls(); }
STUB_EXPORT void CfgStub_SetNextResult(long value) { cfgstub::SetNextResult(value); }

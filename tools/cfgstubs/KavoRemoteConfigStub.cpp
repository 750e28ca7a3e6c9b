// The stand-in KavoRemoteConfig library: a window per handle, created
// hidden by CFG_KAVO_Init and placed by CFG_KAVO_ShowModelessDlg at a
// rectangle in screen coordinates (an empty one hides it).
#include <QPointer>

#include <map>
#include <string>

#include "settings/RemoteConfigLibs.h"
#include "tools/cfgstubs/StubWindow.h"

using remotecfg::CfgRect;

namespace {
// A QPointer turns null when Qt deletes the window along with its parent, so an entry can outlive
// its window.
std::map<int, QPointer<cfgstub::StubWindow>> g_windows;
int g_nextHandle = 1;
// Null becomes an empty text, as std::string must not be built from a null pointer.
std::string Text(const char* s) { return s ? s : ""; }
// Logs position and size, not corners: left 10, top 20, right 110, bottom 70 gives "10,20,100,50".
std::string RectText(const CfgRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left) + "," +
         std::to_string(r.bottom - r.top);
}
}  // namespace

// C linkage and default visibility let the functions be found by their plain names in the built
// library.
#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

STUB_EXPORT int CFG_KAVO_Init(const char* address, int port, const char* user, const char* password,
                              const char* language, QWidget* parent) {
  // The password is checked for presence only, never written to the log.
  cfgstub::Record("CFG_KAVO_Init(" + Text(address) + "," + std::to_string(port) + "," + Text(user) + "," +
                  (Text(password).empty() ? "" : "***") + "," + Text(language) + ")");
  const long result = cfgstub::TakeResult(g_nextHandle);
  // Without a positive result or a parent, no window is made and no handle used up.
  if (result <= 0 || !parent) return static_cast<int>(result);
  const int handle = g_nextHandle++;
  auto* w = new cfgstub::StubWindow(parent, "KavoRemoteConfig", QString::fromUtf8(Text(address).c_str()), port,
                                    QString::fromUtf8(Text(user).c_str()));
  w->hide();
  g_windows[handle] = w;
  return handle;
}

STUB_EXPORT int CFG_KAVO_ShowModelessDlg(int handle, CfgRect rect) {
  cfgstub::Record("CFG_KAVO_ShowModelessDlg(" + std::to_string(handle) + "," + RectText(rect) + ")");
  auto it = g_windows.find(handle);
  if (it == g_windows.end() || !it->second) return 0;
  cfgstub::StubWindow* w = it->second;
  // An empty or inverted rectangle hides the window and still counts as success.
  if (rect.right <= rect.left || rect.bottom <= rect.top) {
    w->hide();
    return 1;
  }
  // A child's geometry is relative to its parent, so the screen position has to be mapped first.
  QWidget* parent = w->parentWidget();
  w->setGeometry(
      QRect(parent->mapFromGlobal(QPoint(rect.left, rect.top)), QSize(rect.right - rect.left, rect.bottom - rect.top)));
  w->show();
  w->raise();
  return 1;
}

STUB_EXPORT int CFG_KAVO_UnInit(int handle) {
  cfgstub::Record("CFG_KAVO_UnInit(" + std::to_string(handle) + ")");
  auto it = g_windows.find(handle);
  if (it == g_windows.end()) return 0;
  // Deleting null does nothing, so a window already gone with its parent still ends in 1; a second
  // call for the handle returns 0.
  delete it->second.data();
  g_windows.erase(it);
  return 1;
}

STUB_EXPORT const char* CfgStub_Calls() { return cfgstub::Calls(); }
STUB_EXPORT void CfgStub_SetNextResult(long value) { cfgstub::SetNextResult(value); }

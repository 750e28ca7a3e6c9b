// The C calls of Dravik.h, forwarded to the implementation in place.
#include <atomic>

#include "sdk/dravik/Dravik.h"
#include "sdk/dravik/DravikSdk.h"
#include "sdk/dravik/IDravik.h"

namespace dravik {
namespace {
// Null means that calls go to CDravikSdk::Instance(). The pointer is not owned and is never
// deleted here.
std::atomic<IDravik*> g_impl{nullptr};
}

// Looked up afresh on every C call, so a replacement takes effect from the next call on, without a
// restart. The pointer is loaded once into a local, so the null test and the dereference see the
// same value even if another thread swaps it in between.
IDravik& Implementation() {
  IDravik* impl = g_impl.load();
  return impl ? *impl : CDravikSdk::Instance();
}

// Passing null goes back to the built-in SDK. A call already under way keeps using the previous
// object, which must therefore outlive it.
void SetImplementation(IDravik* impl) { g_impl = impl; }

}  // namespace dravik

using dravik::Implementation;

extern "C" {

int Dravik_Init(void) { return Implementation().Init(); }
int Dravik_Login(const char* address, int port, const char* user, const char* password, int) {
  return Implementation().Login(address, port, user, password);
}
int Dravik_Logout(int handle) { return Implementation().Logout(handle); }
// Any non-zero value turns reconnecting on, so 2 or -1 count as 1.
int Dravik_SetAutoReconnect(int, int enable) { return Implementation().SetAutoReconnect(enable != 0); }
int Dravik_SetStatusEventCallBack(DravikStatusCallBack callback, void* user) {
  return Implementation().SetStatusEventCallBack(callback, user);
}
int Dravik_SetAUXResponseCallBack(DravikAUXResponseCallBack callback, void* user) {
  return Implementation().SetAUXResponseCallBack(callback, user);
}
// The four reserved values are dropped here and never reach the implementation.
int Dravik_GetConfig(int handle, int command, int, int, int, int) {
  return Implementation().GetConfig(handle, command);
}
int Dravik_SetConfig(int handle, int command, int, const char* text, int length) {
  return Implementation().SetConfig(handle, command, text, length);
}
int Dravik_SystemControl(int handle, int command, int, const char* text) {
  return Implementation().SystemControl(handle, command, text);
}
int Dravik_RestoreConfig(int handle) { return Implementation().RestoreConfig(handle); }
int Dravik_Reboot(int handle) { return Implementation().Reboot(handle); }
int Dravik_GetConfigFile(int handle, const char* path) { return Implementation().GetConfigFile(handle, path); }
int Dravik_SetConfigFile(int handle, const char* path) { return Implementation().SetConfigFile(handle, path); }
int Dravik_Upgrade(int handle, const char* path) { return Implementation().Upgrade(handle, path); }
int Dravik_GetUpgradeProgress(int handle) { return Implementation().GetUpgradeProgress(handle); }

}  // extern "C"

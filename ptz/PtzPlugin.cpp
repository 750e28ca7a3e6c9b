/*
 * Holds one plug-in library and its entry pointer for the whole process. LoadPlugin replaces
 * whatever was loaded, while CallPlugin works on the pointer it is handed and does not look at the
 * shared state.
 */
#include "ptz/PtzPlugin.h"

#include <cstring>

#include "core/Log.h"

namespace ptz {

PtzPluginState& Plugin() {
  static PtzPluginState state;
  return state;
}

bool PluginLoaded() { return Plugin().m_hPtzDllInst.IsOpen(); }

void UnloadPlugin() {
  PtzPluginState& p = Plugin();
  // The pointer leads into the library's code, so it is cleared before the library is closed.
  p.PTZ_GetPtzProtocolData = nullptr;
  p.m_hPtzDllInst.Close();
}

bool LoadPlugin(const std::string& dir) {
  // Runs before the path is checked, so a refused path also leaves no plug-in loaded.
  UnloadPlugin();
  const std::string path = dir + kPluginFile;
  kavo::SharedLibrary& lib = Plugin().m_hPtzDllInst;
  if (path.empty() || path[0] != '/') {
    WriteLog(6, "LoadPtzPlugin: %s is not an absolute path, not loaded.", path.c_str());
    return false;
  }
  if (!lib.Open(path)) {
    WriteLog(6, "LoadPtzPlugin: cannot open %s: %s", path.c_str(), lib.Error().c_str());
    return false;
  }
  // Without its entry the library stays open and each PTZ operation logs
  // the missing function.
  auto fn = lib.Function<PtzProtocolFn>(kPluginEntry);
  if (!fn) WriteLog(6, "LoadPtzPlugin: %s has no %s.", path.c_str(), kPluginEntry);
  Plugin().PTZ_GetPtzProtocolData = fn;
  return fn != nullptr;
}

std::string CallPlugin(PtzProtocolFn fn, int ptzAddr, const char* name, int p1, int p2) {
  if (!fn) return std::string();
  char buf[kPluginBufferSize];
  std::memset(buf, 0, sizeof buf);
  fn(ptzAddr, name ? name : "", p1, p2, buf, static_cast<int>(sizeof buf));
  // Looks at bytes 254 and 255, so the longest text accepted has 254 characters. A plug-in that
  // cuts its text to fit sets byte 254 and is refused too, rather than sending half a command.
  const bool full = buf[sizeof buf - 1] != 0 || buf[sizeof buf - 2] != 0;
  buf[sizeof buf - 1] = 0;
  if (full) {
    WriteLog(6, "CallPtzPlugin: the text for %s fills the buffer, refused.", name ? name : "");
    return std::string();
  }
  return buf;
}

}  // namespace ptz

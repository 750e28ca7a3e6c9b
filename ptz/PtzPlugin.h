#pragma once
// The PTZ protocol plug-in: a shared library of the project's own contract
// that turns a PTZ function into the text a camera of that protocol expects.
//
// Contract of the entry point (C linkage, exported as GetPtzProtocolData):
//   int GetPtzProtocolData(int ptzAddr, const char* name, int p1, int p2,
//                          char* out, int outSize);
// It writes a NUL-terminated text of fewer than outSize bytes into out; the
// result is not read. The caller zeroes the buffer first, terminates it after
// the call and refuses a text that fills it.
//
// The library is opened only by its absolute path in the program folder,
// never through the library search path.
#include <string>

#include "sys/SharedLibrary.h"

using PtzProtocolFn = int (*)(int ptzAddr, const char* name, int p1, int p2, char* out, int outSize);

namespace ptz {

constexpr char kPluginFile[] = "libtamrik.so";
constexpr char kPluginEntry[] = "GetPtzProtocolData";
constexpr int kPluginBufferSize = 256;

// The loaded plug-in of the process (the main window's m_hPtzDllInst and
// PTZ_GetPtzProtocolData). UI thread only.
struct PtzPluginState {
  kavo::SharedLibrary m_hPtzDllInst;
  PtzProtocolFn PTZ_GetPtzProtocolData = nullptr;
};
PtzPluginState& Plugin();

// Opens `<dir><kPluginFile>` (dir ends with '/'); true when its entry was
// found. When the library cannot be opened both members stay null; without
// the entry the handle is kept and the function is null. A loaded plug-in is
// closed first.
bool LoadPlugin(const std::string& dir);
void UnloadPlugin();
bool PluginLoaded();

// Calls fn into a zeroed buffer of kPluginBufferSize bytes. Empty when fn is
// null or the text fills the buffer.
std::string CallPlugin(PtzProtocolFn fn, int ptzAddr, const char* name, int p1, int p2);

}  // namespace ptz

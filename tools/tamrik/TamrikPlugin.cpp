// The project's PTZ protocol plug-in. It writes "TAMRIK:<address>:<name>:
// <p1>:<p2>" and, for tests of the caller's bounds, fills the buffer whole
// for the name "overflow".
#include <cstdio>
#include <cstring>

extern "C" __attribute__((visibility("default"))) int GetPtzProtocolData(int ptzAddr, const char* name, int p1, int p2,
                                                                         char* out, int outSize) {
  if (!out || outSize <= 0) return -1;
  if (name && std::strcmp(name, "overflow") == 0) {
    std::memset(out, 'x', static_cast<size_t>(outSize));
    return 0;
  }
  std::snprintf(out, static_cast<size_t>(outSize), "TAMRIK:%d:%s:%d:%d", ptzAddr, name ? name : "", p1, p2);
  return 0;
}

#pragma once
// Little-endian field access on byte images and file access by the program's
// narrow (GBK) paths, shared by the AVI writer, the reader and the recorder.
#include <cstdint>
#include <cstdio>
#include <string>

namespace avi {

inline void PutLE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline uint16_t GetLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t GetLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// fopen/remove/existence on a path given in the program's GBK text.
FILE* OpenFile(const std::string& gbkPath, const char* mode);
bool RemoveFile(const std::string& gbkPath);
bool FileExists(const std::string& gbkPath);

}  // namespace avi

#pragma once
// Little-endian field access on byte images and file access by the program's
// narrow (GBK) paths, shared by the AVI writer, the reader and the recorder.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sdk/avi/AviTypes.h"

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

// The idx1 block ("idx1", its size, the entries in order) as written after
// the chunk data.
std::vector<uint8_t> IndexBlock(const std::vector<AVI_IDX1_ENTRY>& index);

// What closing a file patches into its header image (9896 or 5672 bytes):
// the movi and RIFF sizes, total frames, the video length and rate, and the
// audio length of a two-stream image.
struct ClosedHeader {
  uint64_t paddedBytes = 0;  // chunk data padded to 4
  uint64_t entries = 0;      // idx1 entries written
  uint32_t videoFrames = 0;
  uint32_t rate = 25;
  uint32_t audioLength = 0;
};
void PatchClosedHeader(std::vector<uint8_t>& image, const ClosedHeader& c);

// The audio stream's length in the units its header counts (two-stream
// image): frames where a chunk is one frame (AAC, sample size 0), samples
// of G.711, bytes in AAC files of the older constant-rate layout.
uint32_t AudioStreamLength(const std::vector<uint8_t>& image, uint32_t chunks, uint64_t payloadBytes);

// fopen/remove/existence on a path given in the program's GBK text.
FILE* OpenFile(const std::string& gbkPath, const char* mode);
bool RemoveFile(const std::string& gbkPath);
bool FileExists(const std::string& gbkPath);
bool IsFolder(const std::string& gbkPath);

}  // namespace avi

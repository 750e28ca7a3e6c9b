/*
 * Builds the parts of an AVI file that are known only once its chunks are written, the idx1 block
 * and the patched header fields, and wraps file calls for GBK paths. The image functions work on
 * memory alone and tell the two header layouts apart by the image's size.
 */
#include "sdk/avi/AviIo.h"

#include <sys/stat.h>

#include "sys/TextCodec.h"

namespace avi {

std::vector<uint8_t> IndexBlock(const std::vector<AVI_IDX1_ENTRY>& index) {
  std::vector<uint8_t> buf(8 + 16 * index.size());
  PutLE32(buf.data(), FourCC("idx1"));
  PutLE32(buf.data() + 4, uint32_t(16 * index.size()));
  uint8_t* p = buf.data() + 8;
  for (const AVI_IDX1_ENTRY& e : index) {
    PutLE32(p, e.ckid);
    PutLE32(p + 4, e.flags);
    PutLE32(p + 8, e.offset);
    PutLE32(p + 12, e.length);
    p += 16;
  }
  return buf;
}

void PatchClosedHeader(std::vector<uint8_t>& image, const ClosedHeader& c) {
  const bool av = image.size() == kHeaderAvBytes;
  uint8_t* h = image.data();
  // Rate 0 becomes 25, which also keeps the division below valid: 1000000 / 25 gives 40000
  // microseconds a frame.
  const uint32_t rate = c.rate ? c.rate : 25;
  // The movi size sits four bytes before the list type and counts those four type bytes along with
  // the chunks.
  PutLE32(h + (av ? 9888 : 5664), uint32_t(c.paddedBytes + 4));
  // As the layout has it: grown by the index block even when none was written.
  PutLE32(h + 4, uint32_t(image.size() - 8 + c.paddedBytes + 8 + 16 * c.entries));
  PutLE32(h + 48, c.videoFrames);
  PutLE32(h + 140, c.videoFrames);
  PutLE32(h + 132, rate);
  PutLE32(h + 32, 1000000 / rate);
  if (av) PutLE32(h + 4388, c.audioLength);
}

uint32_t AudioStreamLength(const std::vector<uint8_t>& image, uint32_t chunks, uint64_t payloadBytes) {
  if (image.size() != kHeaderAvBytes) return 0;
  const uint8_t* h = image.data();
  if (GetLE32(h + 4400) == 0) return chunks;
  const bool g711 = GetLE32(h + 4360) == 1;
  // G.711 takes one byte a sample and channel, so 320 bytes in two channels are 160 samples. A
  // channel count of 0 is taken as 1.
  const uint64_t channels = g711 && GetLE16(h + 4422) > 0 ? GetLE16(h + 4422) : 1;
  return uint32_t(payloadBytes / channels);
}

FILE* OpenFile(const std::string& gbkPath, const char* mode) {
  return std::fopen(kavo::GbkToUtf8(gbkPath).c_str(), mode);
}

bool RemoveFile(const std::string& gbkPath) { return std::remove(kavo::GbkToUtf8(gbkPath).c_str()) == 0; }

bool FileExists(const std::string& gbkPath) {
  struct stat st {};
  return ::stat(kavo::GbkToUtf8(gbkPath).c_str(), &st) == 0;
}

bool IsFolder(const std::string& gbkPath) {
  struct stat st {};
  return ::stat(kavo::GbkToUtf8(gbkPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace avi

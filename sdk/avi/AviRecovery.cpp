#include "sdk/avi/AviRecovery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "sdk/avi/AviIo.h"
#include "sdk/avi/CReadAviFile.h"

namespace avi {
namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool ReadAt(FILE* f, uint64_t pos, void* buf, size_t n) {
  return fseeko(f, off_t(pos), SEEK_SET) == 0 && std::fread(buf, 1, n, f) == n;
}

bool WriteAt(FILE* f, uint64_t pos, const void* buf, size_t n) {
  return fseeko(f, off_t(pos), SEEK_SET) == 0 && std::fwrite(buf, 1, n, f) == n;
}

// The key-frame test for the codec the header names (handler at 112).
bool IsKey(uint32_t handler, const uint8_t* d, int n) {
  if (handler == FourCC("XVID")) return CReadAviFile::IsKeyFrameMpeg4(d, n);
  if (handler == FourCC("H265")) return CReadAviFile::IsKeyFrameH265(d, n);
  return CReadAviFile::IsKeyFrame(d, n);
}

struct Walk {
  std::vector<AVI_IDX1_ENTRY> index;
  uint64_t dataBytes = 0;  // chunk headers included
  uint32_t videoFrames = 0;
  uint32_t audioChunks = 0;
  uint64_t audioBytes = 0;  // payload only
};

// Indexes the whole chunks that follow the header image at `first`; with
// index false the chunks are only counted, not indexed.
bool WalkChunks(FILE* f, uint64_t first, uint64_t fileSize, uint32_t handler, Walk& w, bool index = true) {
  // Enough of each video chunk to see past delimiters and SEI to the picture.
  std::vector<uint8_t> head(4096);
  uint64_t pos = first;
  for (uint64_t chunks = 0; pos + 8 <= fileSize && chunks < kMaxRecoveredChunks; ++chunks) {
    uint8_t tag[8];
    if (!ReadAt(f, pos, tag, 8)) break;
    const uint32_t ckid = GetLE32(tag), len = GetLE32(tag + 4);
    if ((ckid != kVideoChunk && ckid != kAudioChunk) || len == 0 || len > uint32_t(kMaxChunkBytes)) break;
    if (pos + 8 + len > fileSize) break;  // cut off by the crash
    uint32_t flags = kKeyFlag;
    if (ckid == kVideoChunk && !index) {
      ++w.videoFrames;
    } else if (ckid == kVideoChunk) {
      const size_t n = std::min<size_t>(len, head.size());
      if (!ReadAt(f, pos + 8, head.data(), n)) break;
      // The writer starts every file at a key frame, with the private data in front.
      if (w.videoFrames > 0 && !IsKey(handler, head.data(), int(n))) flags = 0;
      ++w.videoFrames;
    } else {
      ++w.audioChunks;
      w.audioBytes += len;
    }
    if (index) w.index.push_back({ckid, flags, uint32_t(4 + w.dataBytes), len});
    w.dataBytes += 8 + uint64_t(len);
    pos += 8 + uint64_t(len);
  }
  return w.videoFrames > 0;
}

// The header image of a record file of our own layout, and the size its
// "movi" list claims (0: never closed); false for any other file.
bool ReadOurHeader(FILE* f, uint64_t fileSize, std::vector<uint8_t>& header, uint32_t* moviSize) {
  uint8_t top[88];
  if (fileSize < sizeof top || !ReadAt(f, 0, top, sizeof top)) return false;
  const uint32_t streams = GetLE32(top + 56);
  if (GetLE32(top) != FourCC("RIFF") || GetLE32(top + 8) != FourCC("AVI ") || (streams != 1 && streams != 2))
    return false;
  header.resize(streams == 2 ? kHeaderAvBytes : kHeaderVideoBytes);
  if (fileSize < header.size() || !ReadAt(f, 0, header.data(), header.size())) return false;
  const size_t moviType = header.size() - 4;
  if (GetLE32(&header[moviType]) != FourCC("movi") || GetLE32(&header[moviType - 8]) != FourCC("LIST")) return false;
  *moviSize = GetLE32(&header[moviType - 4]);
  return true;
}

// A record file of our own layout that was never closed ("movi" size 0).
bool ReadOpenHeader(FILE* f, uint64_t fileSize, std::vector<uint8_t>& header) {
  uint32_t moviSize = 0;
  return ReadOurHeader(f, fileSize, header, &moviSize) && moviSize == 0;
}

// Whether a closed file is what its header claims: the chunk data of the
// claimed size, the index right behind it and ending the file, with as
// many pictures as the header counts. A close that the disk cut short
// (the header patched, the index or the data lost) fails this.
bool HeaderAgreesWithIndex(FILE* f, uint64_t fileSize, const std::vector<uint8_t>& header, uint32_t moviSize) {
  if (moviSize == 4 && fileSize == header.size()) return true;  // closed without a frame
  if (moviSize < 4) return false;
  const uint64_t padded = moviSize - 4;
  const uint64_t at = header.size() + padded;
  uint8_t tag[8];
  if (at + 8 > fileSize || !ReadAt(f, at, tag, 8) || GetLE32(tag) != FourCC("idx1")) return false;
  const uint32_t len = GetLE32(tag + 4);
  if (len % 16 != 0 || len / 16 > kMaxRecoveredChunks || at + 8 + len != fileSize) return false;
  std::vector<uint8_t> entries(len);
  if (len > 0 && !ReadAt(f, at + 8, entries.data(), len)) return false;
  uint32_t pictures = 0;
  for (size_t i = 0; i < entries.size(); i += 16) {
    const uint32_t ckid = GetLE32(&entries[i]);
    if (GetLE32(&entries[i + 8]) + uint64_t(8) + GetLE32(&entries[i + 12]) > moviSize) return false;
    if (ckid == kVideoChunk) ++pictures;
  }
  // The main header's total frames and the video stream's length.
  return GetLE32(&header[48]) == pictures && GetLE32(&header[140]) == pictures;
}

// The video rate described at open (strh rate at 132).
uint32_t DescribedRate(const std::vector<uint8_t>& header) {
  const uint32_t rate = GetLE32(&header[132]);
  return rate == 0 || rate > 1000 ? 25 : rate;
}

}  // namespace

bool ReadOpenFileContent(const std::string& gbkPath, OpenFileContent* content) {
  File f(OpenFile(gbkPath, "rb"));
  struct stat st {};
  std::vector<uint8_t> header;
  if (!f || fstat(fileno(f.get()), &st) != 0 || !ReadOpenHeader(f.get(), uint64_t(st.st_size), header)) return false;
  Walk w;
  try {
    WalkChunks(f.get(), header.size(), uint64_t(st.st_size), GetLE32(&header[112]), w, false);
  } catch (const std::bad_alloc&) {
    return false;
  }
  content->videoFrames = w.videoFrames;
  content->rate = DescribedRate(header);
  content->dataEnd = header.size() + w.dataBytes;
  return true;
}

Recovery RecoverAviFile(const std::string& gbkPath) {
  File f(OpenFile(gbkPath, "r+b"));
  struct stat st {};
  if (!f || fstat(fileno(f.get()), &st) != 0) return Recovery::kFailed;
  const uint64_t fileSize = uint64_t(st.st_size);
  std::vector<uint8_t> header;
  uint32_t moviSize = 0;
  // Only our own layout, and only a file that is not what its header claims.
  if (!ReadOurHeader(f.get(), fileSize, header, &moviSize)) return Recovery::kNotNeeded;
  try {
    if (moviSize != 0 && HeaderAgreesWithIndex(f.get(), fileSize, header, moviSize)) return Recovery::kNotNeeded;
  } catch (const std::bad_alloc&) {
    return Recovery::kFailed;
  }

  Walk w;
  try {
    if (!WalkChunks(f.get(), header.size(), fileSize, GetLE32(&header[112]), w)) return Recovery::kUnusable;
  } catch (const std::bad_alloc&) {
    return Recovery::kFailed;
  }
  // A closed file whose chunks stop short of what its header claims while
  // the file goes on past that is damaged inside, not cut at its end: the
  // index is not rebuilt over what follows.
  const uint64_t claimedEnd = header.size() + (moviSize >= 4 ? moviSize - 4 : 0);
  if (moviSize != 0 && header.size() + (w.dataBytes + 3) / 4 * 4 < claimedEnd && fileSize > claimedEnd)
    return Recovery::kNotNeeded;
  // Whatever follows the last whole chunk is the torn end of a write.
  const uint64_t dataEnd = header.size() + w.dataBytes;
  const uint64_t padded = (w.dataBytes + 3) / 4 * 4;
  std::vector<uint8_t> tail(size_t(padded - w.dataBytes), 0xFF);
  std::vector<uint8_t> index;
  try {
    index = IndexBlock(w.index);
  } catch (const std::bad_alloc&) {
    return Recovery::kFailed;
  }
  tail.insert(tail.end(), index.begin(), index.end());
  if (dataEnd + tail.size() > kMaxFileBytes) return Recovery::kFailed;
  if (!WriteAt(f.get(), dataEnd, tail.data(), tail.size())) return Recovery::kFailed;

  ClosedHeader c;
  c.paddedBytes = padded;
  c.entries = w.index.size();
  c.videoFrames = w.videoFrames;
  c.rate = DescribedRate(header);
  c.audioLength = AudioStreamLength(header, w.audioChunks, w.audioBytes);
  PatchClosedHeader(header, c);
  if (!WriteAt(f.get(), 0, header.data(), header.size()) || std::fflush(f.get()) != 0) return Recovery::kFailed;
  if (ftruncate(fileno(f.get()), off_t(dataEnd + tail.size())) != 0) return Recovery::kFailed;
  // A repair the disk did not keep is no repair: the file is tried again
  // at the next start.
  if (fsync(fileno(f.get())) != 0) return Recovery::kFailed;
  return Recovery::kRepaired;
}

}  // namespace avi

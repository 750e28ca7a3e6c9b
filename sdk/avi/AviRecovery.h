#pragma once
// Finishes AVI record files that are not what their header claims: left
// open by a crash, a kill or a power cut (the header still says "movi size
// 0", there is no index), or cut short by a full disk (a close that patched
// the header but lost the index or data behind it). A closed file whose
// index follows its claimed data, ends the file and counts the pictures
// its header counts is left alone. Otherwise the chunks are walked from the
// end of the header image, up to the last whole one, and the file gets the
// pad bytes, the idx1 index and the patched header that a close would have
// written. The file is outside input (any file in
// a record folder): every length is checked against the file and the
// walk is bounded.
#include <cstdint>
#include <string>

namespace avi {

enum class Recovery {
  kNotNeeded,  // not a record file of our layout, or whole as its header claims
  kRepaired,   // index and header written
  kUnusable,   // left open without one whole video chunk: left as it is
  kFailed,     // could not be read or written
};

// At most this many chunks are indexed; a longer walk stops there.
constexpr uint64_t kMaxRecoveredChunks = 4u << 20;

// gbkPath: the file, in the program's narrow text.
Recovery RecoverAviFile(const std::string& gbkPath);

// What a record file of our layout that has not been closed holds so far
// (one being written, or one a crash left open): its whole chunks. Its
// header still describes the length the file was opened for.
struct OpenFileContent {
  uint32_t videoFrames = 0;
  uint32_t rate = 25;    // video frames a second, as described at open
  uint64_t dataEnd = 0;  // file position after the last whole chunk
};
// False when the file is not such a file (closed, another layout, unreadable).
bool ReadOpenFileContent(const std::string& gbkPath, OpenFileContent* content);

}  // namespace avi

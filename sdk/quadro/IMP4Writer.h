#pragma once
// The MP4 record-file library: one object per stream session, writing one
// file at a time, and reading a file back for its parameters and length.
#include <cstdint>

#include "sdk/media/MediaParam.h"

// WriteOneFrame's answer once the open file cannot be written any more.
constexpr long kMp4FileFailed = -2;

class IMP4Writer {
 public:
  virtual ~IMP4Writer() = default;
  // video/audio: the stream's parameter blocks, or null for no such stream.
  // Result > 0: open. A path that does not end in ".tmp" is written under
  // path + ".tmp" and gets its name at CloseFile.
  virtual long OpenWrite(const char* path, const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio) = 0;
  // video: 1 video, 0 audio; ts in milliseconds (a 32-bit stream time,
  // widened), in decode order; flag: the frame flag word, 1 = key frame;
  // ptsOffsetMs: how much later the picture is shown (B-frames; 0 for audio).
  // 0 queued, -1 refused or dropped, kMp4FileFailed: the file can no longer
  // be written (the disk is full or failing).
  virtual long WriteOneFrame(int video, const unsigned char* data, long len, int64_t ts, long flag,
                             int ptsOffsetMs) = 0;
  virtual long CloseFile() = 0;
  // 0 = opened; the blocks (either may be null) are filled from the file.
  virtual long OpenRead(const char* path, _VIDEO_PARAM* video, _AUDIO_PARAM* audio) = 0;
  // The length of the file opened for reading, in whole seconds; 0 = done.
  virtual long GetAllTime(int* seconds) = 0;
};

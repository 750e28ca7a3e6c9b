#pragma once
// The AVI recorder: one per stream session. It keeps its own state per
// stream id, buffers pre-record seconds, and writes record files that split
// by length, named by their start time inside the save folder.
#include "sdk/media/MediaParam.h"

// Events of the recorder, raised on the thread that caused them (often a
// recording's writer thread), after the recorder has let go of its lock. An
// error means the recording it names has ended (a write failed, a file could
// not be made); the stream session acts on that one only.
class _ICordaCtrlEvents {
 public:
  virtual ~_ICordaCtrlEvents() = default;
  virtual long FileBegin(long /*fileId*/, long /*streamId*/) { return 0; }
  virtual long FileEnd(long /*fileId*/, long /*streamId*/) { return 0; }
  virtual long RecordError(long /*fileId*/, long /*code*/) { return 0; }
};

class ICordaCtrl {
 public:
  virtual ~ICordaCtrl() = default;
  virtual long BeginStream(long streamId) = 0;
  virtual long EndStream(long streamId) = 0;  // closes the stream's files, drops its state
  virtual long SetVideoParam(long streamId, const _VIDEO_PARAM* param) = 0;
  virtual long SetAudioParam(long streamId, const _AUDIO_PARAM* param) = 0;
  // Keeps `seconds` of frames buffered, starting at a key frame (0 = none).
  virtual long SetPreRecord(long streamId, const char* unused, long seconds, long reserved1, long reserved2) = 0;
  // stream: 1 main, 2 sub. Result: the file id, > 0 when recording.
  virtual long StartRecord(long streamId, const char* folder, long preSeconds, long durationSeconds, long fileSeconds,
                           long stream) = 0;
  virtual long InputVideoData(long streamId, const unsigned char* data, long len, const _FRAME_INFO* info,
                              long infoLen) = 0;
  virtual long InputAudioData(long streamId, const unsigned char* data, long len, const _FRAME_INFO* info,
                              long infoLen) = 0;
  virtual long StopRecord(long fileId) = 0;

  virtual void Advise(_ICordaCtrlEvents* sink) = 0;
  virtual void Unadvise(_ICordaCtrlEvents* sink) = 0;
};

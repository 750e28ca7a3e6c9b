#pragma once
// A recorder that writes nothing and remembers every call, in order, as a
// line of text ("StartRecord(7,/rec,5,600,300,1)"), for tests of callers.
#include <mutex>
#include <string>
#include <vector>

#include "sdk/corda/ICordaCtrl.h"

class FakeCordaCtrl : public ICordaCtrl {
 public:
  long BeginStream(long streamId) override;
  long EndStream(long streamId) override;
  long SetVideoParam(long streamId, const _VIDEO_PARAM* param) override;
  long SetAudioParam(long streamId, const _AUDIO_PARAM* param) override;
  long SetPreRecord(long streamId, const char* unused, long seconds, long reserved1, long reserved2) override;
  long StartRecord(long streamId, const char* folder, long preSeconds, long durationSeconds, long fileSeconds,
                   long stream) override;
  long InputVideoData(long streamId, const unsigned char* data, long len, const _FRAME_INFO* info,
                      long infoLen) override;
  long InputAudioData(long streamId, const unsigned char* data, long len, const _FRAME_INFO* info,
                      long infoLen) override;
  long StopRecord(long fileId) override;
  void Advise(_ICordaCtrlEvents* sink) override;
  void Unadvise(_ICordaCtrlEvents* sink) override;

  std::vector<std::string> Calls() const;
  void ClearCalls();
  // What StartRecord answers: the next file id (counting up from 1) unless
  // a fixed result is set.
  void SetStartResult(long result);
  // Raises the recorder's error event on the sinks, as a failed write does.
  void RaiseError(long fileId, long code);
  // The file id StartRecord last answered (0 before any).
  long LastFileId() const;
  long VideoFrames() const;
  long AudioFrames() const;

 private:
  void Note(std::string call);

  mutable std::mutex m_lock;
  std::vector<std::string> m_calls;
  long m_nextFileId = 1;
  bool m_fixed = false;
  long m_startResult = 0;
  long m_videoFrames = 0;
  long m_audioFrames = 0;
  long m_lastFileId = 0;
  std::vector<_ICordaCtrlEvents*> m_sinks;
};

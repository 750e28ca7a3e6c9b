#pragma once
// Plays one local record file to a relay peer at the file's own pace or at
// a chosen speed. The user-interface thread changes speed, pause and
// position through the control calls; the reader is used by this thread
// only, so jumps and seeks are handed to it and done before its next read.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/CServeSessionThread.h"
#include "platform/ReplayPacing.h"
#include "sdk/avi/CReadAviFile.h"
#include "sdk/relk/Relk.h"

class CReplayThread : public CServeSessionThread<_RELK_FILE_REQ> {
 public:
  explicit CReplayThread(CMsgTarget* notify, kavo::serving::ServeClock& clock = kavo::serving::ServeClock::Real());
  ~CReplayThread() override;

  void SetSpeed(int code);
  void Control(int code);
  void SeekFrame(int second);
  // Tells the peer the replay ended, once, while it still runs.
  void NotifyStop();
  void StopThread();
  DWORD Run() override;

  static constexpr int kLateBoundMs = 60;
  static constexpr int kFrameBuffer = 2097152;

 private:
  bool Open();
  void ApplySeek();
  void SendFrame(const unsigned char* data, int length, bool isVideo, bool isKey);
  int CurrentSecond() const;

  std::atomic<bool> m_notified{false};

  CReadAviFile m_reader;
  _VIDEO_PARAM m_video{};
  _AUDIO_PARAM m_audio{};
  int m_totalSeconds = 0;
  int m_framePeriod = 40;
  uint32_t m_sequence = 1;

  // Changed by the control calls; read by the thread each pass.
  mutable std::mutex m_state;
  kavo::serving::SpeedRow m_row{38, 21, 4.0, 1};
  bool m_paused = false;
  bool m_pauseAfterFrame = false;
  int64_t m_lastKeyMs = 0;
  int m_seekSecond = -1;      // a pending seek
  bool m_seekIsJump = false;  // a jump shows its key frame even while paused
  std::atomic<int> m_progressSecond{0};
};

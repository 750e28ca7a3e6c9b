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

#include "core/CThread.h"
#include "platform/ReplayPacing.h"
#include "platform/ServeClock.h"
#include "recording/CReadAviFile.h"
#include "sdk/relk/Relk.h"

class CMsgTarget;

class CReplayThread : public CThread {
 public:
  explicit CReplayThread(CMsgTarget* notify, kavo::serving::ServeClock& clock = kavo::serving::ServeClock::Real());
  ~CReplayThread() override;

  void SetRequest(const _RELK_FILE_REQ* request);
  void SetSessionId(LPARAM id) { m_sessionId = id; }
  void SetKey(int key) { m_key = key; }
  int Key() const { return m_key; }
  LPARAM SessionId() const { return m_sessionId; }
  const char* Path() const { return m_request.szPath; }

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

  CMsgTarget* m_notify;
  kavo::serving::ServeClock& m_clock;
  _RELK_FILE_REQ m_request{};
  LPARAM m_sessionId = 0;
  int m_key = 0;
  std::atomic<bool> m_run{false};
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

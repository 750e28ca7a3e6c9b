#pragma once
// Sends one local record file to a relay peer unchanged, in 15,360-byte
// pieces 5 ms apart. A piece that cannot be read ends the download (the
// file may have been truncated or removed under it); only a download that
// sent every byte tells the peer it is complete.
#include <atomic>

#include "core/CThread.h"
#include "platform/ServeClock.h"
#include "sdk/relk/Relk.h"

class CMsgTarget;

class CDownloadThread : public CThread {
 public:
  explicit CDownloadThread(CMsgTarget* notify, kavo::serving::ServeClock& clock = kavo::serving::ServeClock::Real());
  ~CDownloadThread() override;

  void SetRequest(const _RELK_FILE_REQ* request);
  void SetSessionId(LPARAM id) { m_sessionId = id; }
  void SetKey(int key) { m_key = key; }
  int Key() const { return m_key; }
  LPARAM SessionId() const { return m_sessionId; }
  const char* Path() const { return m_request.szPath; }
  void StopRunning() { m_run = false; }
  void StopThread();
  DWORD Run() override;

  static constexpr int kPieceBytes = 15360;

 private:
  CMsgTarget* m_notify;
  kavo::serving::ServeClock& m_clock;
  _RELK_FILE_REQ m_request{};
  LPARAM m_sessionId = 0;
  int m_key = 0;
  std::atomic<bool> m_run{false};
  std::atomic<bool> m_stopAsked{false};
};

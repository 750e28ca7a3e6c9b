#pragma once
// Sends one local record file to a relay peer unchanged, in 15,360-byte
// pieces 5 ms apart. A piece that cannot be read ends the download (the
// file may have been truncated or removed under it); only a download that
// sent every byte tells the peer it is complete.
#include <atomic>

#include "platform/CServeSessionThread.h"
#include "sdk/relk/Relk.h"

class CDownloadThread : public CServeSessionThread<_RELK_FILE_REQ> {
 public:
  explicit CDownloadThread(CMsgTarget* notify, kavo::serving::ServeClock& clock = kavo::serving::ServeClock::Real());
  ~CDownloadThread() override;

  void StopRunning() { m_run = false; }
  void StopThread();
  DWORD Run() override;

  static constexpr int kPieceBytes = 15360;

 private:
  std::atomic<bool> m_stopAsked{false};
};

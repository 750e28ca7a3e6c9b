/*
 * Answers a peer's file request, then sends the file as blocks that each carry their offset and
 * the total length, and closes with a notice. Both ways through Run, a file that did not open
 * included, end by posting the session key so that the owner can remove the thread.
 */
#include "platform/CDownloadThread.h"

#include <cstdio>
#include <vector>

#include "core/WindowMessages.h"
#include "sys/MsgTarget.h"

CDownloadThread::CDownloadThread(CMsgTarget* notify, kavo::serving::ServeClock& clock)
    : CServeSessionThread(notify, clock) {}

// Stopping here, not in a base destructor, keeps the Run override and m_stopAsked alive until the
// thread has been stopped.
CDownloadThread::~CDownloadThread() { StopThread(); }

void CDownloadThread::StopThread() {
  m_stopAsked = true;
  m_run = false;
  Stop();
}

DWORD CDownloadThread::Run() {
  const _RELK_FILE_REQ& r = m_request;
  FILE* file = m_servedFile.empty() ? nullptr : std::fopen(m_servedFile.c_str(), "rb");
  uint64_t length = 0;
  if (file && std::fseek(file, 0, SEEK_END) == 0) {
    const long end = std::ftell(file);
    // ftell gives -1 on failure; that and an empty file both become length 0, which skips the
    // loop.
    length = end > 0 ? static_cast<uint64_t>(end) : 0;
    std::fseek(file, 0, SEEK_SET);
  }
  if (!file) {
    Relk_RspDloadStart(1, r.nLink, m_sessionId, r.szKey, r.nWord40, r.nWord44, 1, 0, 0, r.szPath);
  } else {
    // The length goes as a low and a high half: 5,000,000,000 bytes are sent as 705,032,704 and 1.
    Relk_RspDloadStart(0, r.nLink, m_sessionId, r.szKey, r.nWord40, r.nWord44, 1, static_cast<uint32_t>(length),
                       static_cast<uint32_t>(length >> 32), r.szPath);
    std::vector<unsigned char> piece(kPieceBytes);
    uint64_t offset = 0;
    // A StopThread completed before this test leaves m_run false, so no piece is sent.
    if (!m_stopAsked) m_run = true;
    while (m_run && offset < length) {
      // The last piece may be short: 40,000 bytes go as 15,360, 15,360 and 9,280.
      const size_t got = std::fread(piece.data(), 1, piece.size(), file);
      if (got == 0) break;  // truncated or unreadable: it would never progress
      Relk_ReportDloadData(r.nLink, m_sessionId, r.szKey, r.nWord40, r.nWord44, 1, piece.data(), static_cast<int>(got),
                           static_cast<uint32_t>(offset), static_cast<uint32_t>(offset >> 32),
                           static_cast<uint32_t>(length), static_cast<uint32_t>(length >> 32), r.szPath);
      offset += got;
      m_clock.SleepMs(5);
    }
    // Also after a failed read: the peer keeps its partial copy unfinished (it compares the byte counts).
    if (m_run) Relk_NotifyDloadStop(r.nLink, m_sessionId, r.szKey, r.nWord40, r.nWord44, r.szPath);
    std::fclose(file);
  }
  m_run = false;
  if (m_notify) PostMessage(m_notify, WM_DLOAD_SESSION_END, static_cast<WPARAM>(m_key), 0);
  return 0;
}

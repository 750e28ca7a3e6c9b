/*
 * Passes device-control window messages and one timer on to the record search page. What lParam
 * holds depends on the message, so text() reads it as a LiveTextMsg pointer just when a case calls
 * it.
 */
#include "playback/CFrontEndRecords.h"

#include "core/WindowMessages.h"
#include "live/LiveMessages.h"
#include "playback/CSearchRecDlg.h"

LRESULT CFrontEndRecords::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  const long id = static_cast<long>(wParam);
  auto text = [lParam]() -> const std::string& { return reinterpret_cast<LiveTextMsg*>(lParam)->text; };
  switch (msg) {
    case WM_REMOTE_RECFILE_RESPONSE: return m_page->OnSearchRemoteRecFileResponse(id, text());
    case WM_NVR_RECFILE_RESPONSE: return m_page->OnQueryNVRRecFileResponse(id, text());
    // Here lParam is a plain number, so text() must not be used.
    case WM_DEV_FILE_TRANSFER: return m_page->OnDownloadEvent(id, static_cast<long>(lParam));
    case WM_DEV_DOWNLOAD_PROGRESS: return m_page->OnDownloadProgress(id, text());
    default: return CMsgTarget::OnMessage(msg, wParam, lParam);
  }
}

void CFrontEndRecords::OnTimer(UINT_PTR id) {
  if (id == kPendingTimer) m_page->ExpirePendingPlatformSearches();
}

// Main window services whose behaviour belongs to later subsystems (relay
// platform, device management). They keep the main window
// complete until those subsystems move them into their own files.
#include <QThread>

#include "app/CLumoraDlg.h"
#include "app/placeholders/PlaceholderLog.h"
#include "core/WindowMessages.h"

void CLumoraDlg::SaveRemoteDevInfo() { placeholder::Record("CLumoraDlg::SaveRemoteDevInfo"); }
void CLumoraDlg::LoadRemoteDevInfo(const char*, int, const char*, const char*, const char*) {
  placeholder::Record("CLumoraDlg::LoadRemoteDevInfo");
}
void CLumoraDlg::CloseAllRelaySessions() { placeholder::Record("CLumoraDlg::CloseAllRelaySessions"); }
void CLumoraDlg::BlinkPlatformAlarmIcons() {}
LRESULT CLumoraDlg::OnPendingMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DEV_STATUS_RESPONSE: return OnDevStatusResponse(wParam, lParam);
    case WM_DEV_CONNECT_STATUS: return OnDevConnectStatus(wParam, lParam);
    case WM_NVR_CHANNEL_COUNT: return OnNvrChannelCount(wParam, lParam);
    case WM_AUX_RESPONSE_TEXT: return OnNvrChannelState(wParam, lParam);
    default: return 0;
  }
}
void CLumoraDlg::CloseBrowserMessageBoxes() {}

namespace {
// A worker that has nothing to do yet: it waits until it is told to stop.
void IdleUntil(const std::atomic<bool>& stop) {
  while (!stop) QThread::msleep(20);
}
}  // namespace

void CLumoraDlg::VssReLoginThread() { IdleUntil(m_bStopWorkers); }

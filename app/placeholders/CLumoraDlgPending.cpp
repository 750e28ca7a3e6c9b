// Main window services whose behaviour belongs to later subsystems (device
// management). They keep the main window
// complete until those subsystems move them into their own files.
#include <QThread>

#include "app/CLumoraDlg.h"
#include "app/placeholders/PlaceholderLog.h"
#include "core/WindowMessages.h"

LRESULT CLumoraDlg::OnPendingMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DEV_STATUS_RESPONSE: return OnDevStatusResponse(wParam, lParam);
    case WM_DEV_CONNECT_STATUS: return OnDevConnectStatus(wParam, lParam);
    case WM_NVR_CHANNEL_COUNT: return OnNvrChannelCount(wParam, lParam);
    case WM_AUX_RESPONSE_TEXT: return OnNvrChannelState(wParam, lParam);
    default: return 0;
  }
}

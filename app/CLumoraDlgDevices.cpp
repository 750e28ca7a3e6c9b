// The main window's part of the device management: the device status
// messages, the ONVIF worker threads, the NVR talk audio, the removal of a
// device by id, and the release of the device controls and stream sessions
// when the window closes.
#include <memory>
#include <string>

#include "app/CLumoraDlg.h"
#include "core/GlobalLists.h"
#include "core/WindowMessages.h"
#include "devices/CDevStatusEvents.h"
#include "devices/COnvifMonitor.h"
#include "devices/CStreamSessions.h"
#include "devices/DevListCommands.h"
#include "devices/NvrSpeak.h"
#include "live/CMirtelEvents.h"
#include "live/LiveControls.h"
#include "live/LiveMessages.h"
#include "sdk/mirtel/IMirtelCtrl.h"
#include "sdk/pulvex/IPulvexCtrl.h"
#include "sys/PeerCall.h"
#include "sys/PeerStop.h"

namespace {

const char* Text(LPARAM payload) {
  const LiveTextMsg* msg = MsgPayload<LiveTextMsg>(payload);
  return msg ? msg->text.c_str() : nullptr;
}

bool g_bSpeakNullLogged = false;

}  // namespace

LRESULT CLumoraDlg::OnDevStatusMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DEV_STATUS_RESPONSE: return OnDevStatusResponse(wParam, lParam);
    case WM_DEV_CONNECT_STATUS: return OnDevConnectStatus(wParam, lParam);
    case WM_NVR_CHANNEL_COUNT: return OnNvrChannelCount(wParam, lParam);
    case WM_AUX_RESPONSE_TEXT: return OnNvrChannelState(wParam, lParam);
    default: return 0;
  }
}

LRESULT CLumoraDlg::OnDevStatusResponse(WPARAM id, LPARAM type) {
  return CDevStatusEvents::Instance().OnDevStatusResponse(static_cast<long>(id), static_cast<long>(type));
}

LRESULT CLumoraDlg::OnDevConnectStatus(WPARAM code, LPARAM payload) {
  const DevConnectStatusMsg* msg = MsgPayload<DevConnectStatusMsg>(payload);
  return CDevStatusEvents::Instance().OnDevConnectStatus(msg ? msg->DevId.c_str() : nullptr, static_cast<long>(code));
}

LRESULT CLumoraDlg::OnNvrChannelCount(WPARAM id, LPARAM text) {
  return CDevStatusEvents::Instance().OnNvrChannelCount(static_cast<long>(id), Text(text));
}

LRESULT CLumoraDlg::OnNvrChannelState(WPARAM id, LPARAM text) {
  return CDevStatusEvents::Instance().OnNvrChannelState(static_cast<long>(id), Text(text));
}

int CLumoraDlg::DelNvrChannels(const DevInfo& nvr, int n) {
  return CDevStatusEvents::Instance().DelNvrChannels(nvr, n);
}

BOOL CLumoraDlg::IsDevInfoExist(const DevInfo& dev) { return CDevStatusEvents::Instance().IsDevInfoExist(dev); }

int CLumoraDlg::RemoveOnvifMonitor(const char* addr) { return COnvifMonitor::Instance().RemoveOnvifMonitor(addr); }

void CLumoraDlg::DelDevById(const char* devId) { ::DelDevById(devId); }

void CLumoraDlg::OnvifStateThreadProc() { OnvifStateLoop(); }

void CLumoraDlg::OnvifStateLoop() {
  COnvifMonitor::Instance().StateLoop([this] { return m_bStopWorkers.load(); });
}

void CLumoraDlg::OnvifInfoThread() {
  COnvifMonitor::Instance().InfoLoop([this] { return m_bStopWorkers.load() || m_bExit.load() != 0; });
}

// The close: the cameras' subscriptions end side by side for a moment at
// most, then every ONVIF exchange still waiting for a camera is cut off and
// the workers that ran them are joined, so no silent camera holds the close.
void CLumoraDlg::EndOnvifAlarmSubscriptions() {
  constexpr int kUnsubscribeGraceMs = 300;
  COnvifMonitor::Instance().EndAlarmSubscriptions(kUnsubscribeGraceMs, [] { kavo::StopPeerExchanges(); });
  kavo::JoinPeerCalls();
}

void CLumoraDlg::ReleaseDeviceControl() {
  if (g_pMirtelCtrl) {
    g_pMirtelCtrl->Unadvise();
    g_pMirtelCtrl->Close();
    {
      std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
      for (DevInfo& dev : g_lstDevInfo) dev.pMirtelCtrl = nullptr, dev.pMirtelEvents = nullptr;
    }
    delete g_pMirtelCtrl;
    g_pMirtelCtrl = nullptr;
  }
  delete g_pMirtelEvents;
  g_pMirtelEvents = nullptr;
}

void CLumoraDlg::StopPullClient() {
  if (g_pPulvexCtrl) g_pPulvexCtrl->Close();
}

// Runs after the worker threads are joined: nothing reaches a session any more.
void CLumoraDlg::DeleteStreamSessions() {
  CDevTree::GetInstance()->JoinStateThread();
  CStreamSessions::Instance().DeleteAll(g_pPulvexCtrl);
  delete g_pPulvexCtrl;
  g_pPulvexCtrl = nullptr;
}

int CLumoraDlg::OnNVRSpeakParam(long, const char* text) {
  std::unique_ptr<CAudioCodec> codec(m_pAudioCodec);
  const int result = ::OnNVRSpeakParam(
      codec, text, [] { return std::unique_ptr<CAudioCodec>(new (std::nothrow) CAudioCodec); },
      [this](CAudioCodec& c) { return c.OpenDec(this); });
  m_pAudioCodec = codec.release();
  return result;
}

int CLumoraDlg::OnNVRSpeakMediaData(long, const BYTE* data, long length) {
  return ::OnNVRSpeakMediaData(m_pAudioCodec, data, length, &g_bSpeakNullLogged);
}

int CLumoraDlg::ResetNVRSpeak(int on) {
  std::unique_ptr<CAudioCodec> codec(m_pAudioCodec);
  ::ResetNVRSpeak(codec, on);
  m_pAudioCodec = codec.release();
  return 0;
}

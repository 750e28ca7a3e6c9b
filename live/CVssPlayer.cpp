/*
 * Runs one player control over a render widget, from creation through decoder setup and frame
 * delivery to teardown. The constructor opens a player on the control and keeps its id in
 * m_renderId, which the later decoder, frame, sound and snapshot calls pass back. Stream headers
 * go to SetupDecoder, and InputData then forwards frames under m_mutex. m_pCtrl is the shared
 * state: it turns null on Close or when the control reports its destruction, and calls that need a
 * control then return -1.
 */
#include "CVssPlayer.h"

#include <cstring>

#include "core/Settings.h"
#include "sdk/flowen/CFlowenCtrl.h"

namespace {

CVssPlayer::ControlFactory& Factory() {
  // A function-local static is built on first use, so a factory can be set even during another
  // file's static initialisation.
  static CVssPlayer::ControlFactory factory;
  return factory;
}

kavo::IFlowenCtrl* CreateControl(QWidget* renderWnd) {
  if (!renderWnd) return nullptr;
  if (Factory()) return Factory()(renderWnd);
  return new kavo::CFlowenCtrl(renderWnd);
}

}  // namespace

void CVssPlayer::SetControlFactory(ControlFactory factory) { Factory() = std::move(factory); }

CVssPlayer::CVssPlayer(QWidget* renderWnd) : m_renderWnd(renderWnd) {
  if (renderWnd) m_rect = renderWnd->rect();
  kavo::IFlowenCtrl* ctrl = CreateControl(renderWnd);
  if (!ctrl) return;
  // Hooked up before the window is used, and m_pCtrl is published only at the end, so until then
  // InputData returns -1 instead of reaching a half-configured control.
  ctrl->SetDestroyNotify([this] {
    // The render window took the control down with it.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pCtrl = nullptr;
  });
  QWidget* wnd = ctrl->Window();
  wnd->setGeometry(m_rect);
  wnd->show();
  m_renderId = ctrl->OpenPlayer("TEST");
  ctrl->SetFullDisp(g_nFullDisp);
  ctrl->SetZoomMode(m_renderId, 0);
  ctrl->SetShowLastFrame(g_nShowLastFrame);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_pCtrl = ctrl;
}

CVssPlayer::~CVssPlayer() { Close(); }

bool CVssPlayer::HasControl() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_pCtrl != nullptr;
}

int CVssPlayer::SetVideoHeader(const _VIDEO_PARAM* header) {
  if (!m_pCtrl || !header) return -1;
  memcpy(&m_videoHeader, header, sizeof m_videoHeader);
  return m_pCtrl->SetupDecoder(kavo::kMediaVideo, m_renderId, reinterpret_cast<const BYTE*>(&m_videoHeader),
                               sizeof m_videoHeader);
}

int CVssPlayer::SetAudioHeader(const _AUDIO_PARAM* header) {
  // An empty description: the stream has no audio, and no decoder is set up.
  if (!m_pCtrl || !header || header->szCodec[0] == 0) return -1;
  memcpy(&m_audioHeader, header, sizeof m_audioHeader);
  return m_pCtrl->SetupDecoder(kavo::kMediaAudio, m_renderId, reinterpret_cast<const BYTE*>(&m_audioHeader),
                               sizeof m_audioHeader);
}

int CVssPlayer::InputData(int mediaType, const BYTE* data, int len, const _FRAME_INFO* info) {
  if (mediaType != 0 && mediaType != 1) return -1;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_pCtrl) return -1;
  // Flag and timestamp are kept per media type. A frame without info repeats the last ones: after
  // video info with timestamp 40, a video frame with null info is sent with 40 again.
  _FRAME_INFO& kept = mediaType == 0 ? m_videoInfo : m_audioInfo;
  if (info) {
    kept.nFlag = info->nFlag;
    kept.dTimestamp = info->dTimestamp;
  }
  long type = mediaType == 0 ? kavo::kMediaVideo : kavo::kMediaAudio;
  return m_pCtrl->InputData(type, m_renderId, data, len, reinterpret_cast<const BYTE*>(&kept), sizeof kept);
}

// Callers must have checked both the widget and m_pCtrl.
void CVssPlayer::PlaceOver(QWidget* renderWnd) {
  m_rect = renderWnd->rect();
  QWidget* wnd = m_pCtrl->Window();
  if (wnd->parentWidget() != renderWnd) wnd->setParent(renderWnd);
  wnd->setGeometry(m_rect);
  // setParent hides a widget, so it must be shown again after a move.
  wnd->show();
  wnd->update();
}

int CVssPlayer::Resize() {
  if (m_renderWnd && m_pCtrl) PlaceOver(m_renderWnd);
  return 0;
}

int CVssPlayer::Rebind(QWidget* renderWnd) {
  // A null widget leaves the control under its present parent, and Resize does nothing until the
  // next Rebind.
  m_renderWnd = renderWnd;
  if (renderWnd) m_rect = renderWnd->rect();
  if (m_pCtrl && renderWnd) PlaceOver(renderWnd);
  return 1;
}

int CVssPlayer::SnapShot(const char* path) {
  if (!m_pCtrl) return -1;
  // The player's own answer: -1 when no picture was written.
  return m_pCtrl->SnapShot(m_renderId, kavo::kSnapJpg, path);
}

int CVssPlayer::OpenSound() { return m_pCtrl ? m_pCtrl->SetSound(m_renderId, 1) : -1; }
int CVssPlayer::CloseSound() { return m_pCtrl ? m_pCtrl->SetSound(m_renderId, 0) : -1; }
int CVssPlayer::SetFullDisp(int value) { return m_pCtrl ? m_pCtrl->SetFullDisp(value) : -1; }

int CVssPlayer::ApplyShowLastFrame() {
  if (!m_pCtrl) return -1;
  m_pCtrl->SetShowLastFrame(g_nShowLastFrame);
  return 0;
}

int CVssPlayer::SetZoomMode(int mode) {
  // Remembered even when there is no control to apply it to.
  m_zoomMode = mode;
  if (m_pCtrl) m_pCtrl->SetZoomMode(m_renderId, mode);
  return 0;
}

void CVssPlayer::Close() {
  kavo::IFlowenCtrl* ctrl = nullptr;
  {
    // After this no frame reaches the control; one being handed over
    // finishes first.
    std::lock_guard<std::mutex> lock(m_mutex);
    ctrl = m_pCtrl;
    m_pCtrl = nullptr;
  }
  if (!ctrl) return;
  // Dropped before the window is deleted, so the teardown below does not call back into this
  // object.
  ctrl->SetDestroyNotify(nullptr);
  ctrl->CloseDecoder(kavo::kMediaVideo, m_renderId);
  ctrl->CloseDecoder(kavo::kMediaAudio, m_renderId);
  ctrl->ClosePlayer(m_renderId);
  delete ctrl->Window();
  m_renderId = 0;
}

#pragma once
// The player of a relay stream: owns one stream-player control placed over
// a video window's render area and feeds it the frames the relay SDK
// delivers on its own thread. A lock keeps those frames from meeting a
// close or a rebind on the UI thread, and the control may vanish with its
// render window at any time: the player then simply has no control.
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <mutex>

#include "sdk/flowen/IFlowenCtrl.h"
#include "sdk/pulvex/StreamRecords.h"

class CVssPlayer {
 public:
  // Creates the control as a child of the render window; null when it
  // cannot. Tests put a fake in its place.
  using ControlFactory = std::function<kavo::IFlowenCtrl*(QWidget* renderWnd)>;
  static void SetControlFactory(ControlFactory factory);  // empty: the real player

  explicit CVssPlayer(QWidget* renderWnd);
  ~CVssPlayer();
  CVssPlayer(const CVssPlayer&) = delete;
  CVssPlayer& operator=(const CVssPlayer&) = delete;

  int SetVideoHeader(const _VIDEO_PARAM* header);
  int SetAudioHeader(const _AUDIO_PARAM* header);
  // SDK thread. mediaType 0 video, 1 audio; info may be null.
  int InputData(int mediaType, const BYTE* data, int len, const _FRAME_INFO* info);
  int Resize();
  int Rebind(QWidget* renderWnd);
  int SnapShot(const char* path);
  int OpenSound();
  int CloseSound();
  int SetFullDisp(int value);
  int ApplyShowLastFrame();
  int SetZoomMode(int mode);
  void Close();

  bool HasControl() const;

 private:
  void PlaceOver(QWidget* renderWnd);

  mutable std::mutex m_mutex;  // guards m_pCtrl for InputData
  kavo::IFlowenCtrl* m_pCtrl = nullptr;
  QPointer<QWidget> m_renderWnd;
  QRect m_rect;
  long m_renderId = 0;
  int m_zoomMode = 0;
  _FRAME_INFO m_videoInfo{};
  _FRAME_INFO m_audioInfo{};
  _VIDEO_PARAM m_videoHeader{};
  _AUDIO_PARAM m_audioHeader{};
};

#pragma once
// Placeholder: the stream session of one device stream, until the live-video
// subsystem brings the real one. It carries what the device management sets
// and reads (the ONVIF flag, the stream id, the recording and rendering
// flags, the talk-player choice) and the operations it calls; it pulls,
// decodes and records nothing.
#include <QWidget>

#include "sdk/pulvex/IPulvexCtrl.h"

class CRtspEvents : public kavo::_IPulvexCtrlEvents {
 public:
  CRtspEvents(QWidget* renderWnd, kavo::IPulvexCtrl* pulvex) : m_pRenderWnd(renderWnd), m_pPulvexCtrl(pulvex) {}
  ~CRtspEvents() override { StopAllThread(); }

  void StatusNotify(long, long, const char*, const BYTE*) override {}
  void MediaRecv(long, long, const BYTE*, long) override {}
  void VideoDataRecv(long, const BYTE*, long, const BYTE*, long) override {}
  void AudioDataRecv(long, const BYTE*, long, const BYTE*, long) override {}

  // Ends the strategy recording.
  void StopRecord() { m_bRecording = 0; }
  // Deletes the stream on the pull client; the stream id becomes 0.
  void StopAllThread() {
    if (m_nStreamId > 0 && m_pPulvexCtrl) m_pPulvexCtrl->DeleteStream(m_nStreamId);
    m_nStreamId = 0;
  }
  void CloseAllDecoder() {}
  void SetSpeakFlag(int flag) { m_nSpeakFlag = flag; }

  QWidget* m_pRenderWnd;
  kavo::IPulvexCtrl* m_pPulvexCtrl;
  int m_bOnvif = 0;            // the device is an ONVIF camera
  int m_nStreamId = 0;         // 0: no stream open
  int m_bRecording = 0;        // a strategy recording runs
  int m_bManualRecording = 0;  // an operator recording runs
  int m_bRenderMedia = 0;      // a window renders the stream
  int m_nSpeakTarget = 2;      // talk player: 2 main render, 1 alarm-linkage player
  int m_nSpeakFlag = 0;
};

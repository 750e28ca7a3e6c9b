#pragma once
// Whether a plain RTSP camera (no device-control port) serves the stream its
// record asks for, asked before the record is stored. The check is a stream
// of its own on the process's pull client, whose connection runs on the
// client's thread and whose events come on the user-interface thread: the
// page goes on while the camera answers, or does not.
#include <QString>
#include <QTimer>

#include <functional>
#include <string>

#include "core/Records.h"
#include "sdk/pulvex/IPulvexCtrl.h"

struct RtspStreamFound {
  bool found = false;
  bool fallback = false;  // the sub stream is missing: the main stream answered in its place
  long reason = 0;        // not found: the pull client's reason (65, 66, 67 … 70), 0 for another failure
  std::string codec;
  int width = 0, height = 0;
};

class CRtspStreamCheck : public kavo::_IPulvexCtrlEvents {
 public:
  using Done = std::function<void(const RtspStreamFound&)>;
  explicit CRtspStreamCheck(kavo::IPulvexCtrl* pulvex, int timeoutMs = 15000);
  ~CRtspStreamCheck() override;
  CRtspStreamCheck(const CRtspStreamCheck&) = delete;
  CRtspStreamCheck& operator=(const CRtspStreamCheck&) = delete;

  // Asks for the record's stream; `done` comes once, on the UI thread, after
  // Start returned. False when there is no stream to ask for.
  bool Start(const DevInfo& record, Done done);
  bool Running() const { return m_id > 0; }

  void StatusNotify(long streamId, long code, const char* text, const BYTE* block) override;
  void MediaRecv(long streamId, long mediaType, const BYTE* param, long reserved) override;
  void VideoDataRecv(long, const BYTE*, long, const BYTE*, long) override {}
  void AudioDataRecv(long, const BYTE*, long, const BYTE*, long) override {}

 private:
  void Finish();

  kavo::IPulvexCtrl* m_pulvex;
  int m_timeoutMs;
  long m_id = 0;
  Done m_done;
  QTimer m_timer;
  RtspStreamFound m_result;
};

// Whether a record is a plain RTSP camera whose stream the form checks.
bool IsPlainRtspCamera(const DevInfo& record);

// What the check found, in the operator's words, for the closing message:
// the stream, its codec and picture size; or, not found, the address and
// the reason.
QString RtspStreamFoundText(const DevInfo& record, const RtspStreamFound& found);

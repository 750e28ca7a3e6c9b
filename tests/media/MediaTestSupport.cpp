/*
 * Lets a test drive streams from the UI thread and look at what they delivered afterwards.
 * WaitUntil pumps the event loop, RecordingSink copies what its callbacks are handed, and
 * ReadFrames pulls frames through the control's read calls instead. LogCapture guards its text
 * with a mutex, while the sink's lists have no lock and belong to one thread.
 */
#include "MediaTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstring>

#include "sys/SysLog.h"

namespace kavo::test {

CPulvexStream::Timing PullTestTiming() {
  CPulvexStream::Timing t;
  t.openTimeoutMs = 8000;
  t.readTimeoutMs = 3000;
  t.firstRetryMs = 300;
  t.maxRetryMs = 1000;
  return t;
}

// pred is tested before the clock, so a condition that already holds returns true without running
// any events. Each pass handles pending events for up to 5 ms; a slow handler can overrun
// timeoutMs.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!pred()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// A null text is stored as empty, but block must point to 176 readable bytes, which are copied
// with their zeros.
void RecordingSink::StatusNotify(long streamId, long code, const char* text, const BYTE* block) {
  statuses.push_back({streamId, code, text ? text : "", std::string(reinterpret_cast<const char*>(block), 176)});
}

std::vector<StatusEvent> RecordingSink::Of(long stream, long code) const {
  std::vector<StatusEvent> out;
  for (const auto& s : statuses)
    if (s.stream == stream && s.code == code) out.push_back(s);
  return out;
}

void RecordingSink::MediaRecv(long, long mediaType, const BYTE* param, long) {
  _MEDIA_PARAM p;
  // Copied by bytes, so param needs no particular alignment. media and mediaTypes grow together
  // and share an index.
  memcpy(&p, param, sizeof p);
  media.push_back(p);
  mediaTypes.push_back(mediaType);
}

void RecordingSink::VideoDataRecv(long, const BYTE*, long, const BYTE* info, long) {
  _FRAME_INFO fi;
  memcpy(&fi, info, sizeof fi);
  videoEvents.push_back(fi);
}

void RecordingSink::AudioDataRecv(long, const BYTE*, long, const BYTE*, long) { ++audioEvents; }

bool RecordingSink::HasStatus(long stream, long code) const {
  for (const auto& s : statuses)
    if (s.stream == stream && s.code == code) return true;
  return false;
}

std::vector<long> RecordingSink::Codes(long stream) const {
  std::vector<long> codes;
  for (const auto& s : statuses)
    if (s.stream == stream) codes.push_back(s.code);
  return codes;
}

// Takes at most one video and one audio frame per call, so a test calls it repeatedly. The static
// buffer is shared by all ReadFrames objects, which rules out polling from two threads at once.
bool ReadFrames::Poll(IPulvexCtrl& ctrl, long stream) {
  static std::vector<BYTE> buf(kFrameBufferSize);
  bool any = false;
  for (bool isVideo : {true, false}) {
    // Goes in as the buffer's capacity and comes back as the frame's length, so it is set anew for
    // each read.
    long len = kFrameBufferSize;
    _FRAME_INFO info{};
    long infoLen = kFrameInfoSize;
    long rc = isVideo ? ctrl.ReadVideoFrame(stream, stream, buf.data(), &len, reinterpret_cast<BYTE*>(&info), &infoLen)
                      : ctrl.ReadAudioFrame(stream, stream, buf.data(), &len, reinterpret_cast<BYTE*>(&info), &infoLen);
    if (rc != 0 || len < 1) continue;
    any = true;
    if (isVideo) {
      video.push_back(info);
      // Copies just the len bytes of this frame, since the next read reuses the buffer.
      videoData.emplace_back(buf.begin(), buf.begin() + len);
    } else {
      audio.push_back(info);
    }
  }
  return any;
}

LogCapture::LogCapture() {
  // The sink holds this, so the object must stay in place until its destructor clears the sink.
  SetLogSink([this](int, const std::string& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_text += line + "\n";
  });
}

// Sets no sink rather than the earlier one, so captures do not nest.
LogCapture::~LogCapture() { SetLogSink(nullptr); }

std::string LogCapture::Text() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_text;
}

void RtspServerTest::SetUp() {
  std::string why;
  // A skip leaves SetUp here and the test body does not run, but TearDown still does, with a
  // server that was never started.
  if (!CRtspTestServer::Available(&why)) GTEST_SKIP() << "No test RTSP server: " << why;
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
}

void RtspServerTest::TearDown() {
  // A server that died by itself fails the test even if nothing noticed.
  std::string exit = server.ExitReport();
  if (!exit.empty()) ADD_FAILURE() << exit;
}

}  // namespace kavo::test

#pragma once
// Helpers of the media tests: pumping the UI event loop while waiting, a
// recording event sink, and a fixture that owns a test RTSP server.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/pulvex/CPulvexStream.h"
#include "sdk/pulvex/IPulvexCtrl.h"
#include "sdk/pulvex/StreamRecords.h"
#include "tools/rtspserver/RtspTestServer.h"

namespace kavo::test {

// Short pauses so failure and recovery paths of pulled streams run within a test.
CPulvexStream::Timing PullTestTiming();

// Runs the UI event loop until pred() holds or timeoutMs passed.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 20000);

struct StatusEvent {
  long stream;
  long code;
  std::string text;
  std::string block;  // the 176-byte block as delivered
};

// Records every event it sees, on the UI thread.
class RecordingSink : public _IPulvexCtrlEvents {
 public:
  void StatusNotify(long streamId, long code, const char* text, const BYTE* block) override;
  void MediaRecv(long streamId, long mediaType, const BYTE* param, long reserved) override;
  void VideoDataRecv(long streamId, const BYTE* data, long len, const BYTE* info, long infoLen) override;
  void AudioDataRecv(long streamId, const BYTE* data, long len, const BYTE* info, long infoLen) override;

  bool HasStatus(long stream, long code) const;
  // The statuses of one code, in order.
  std::vector<StatusEvent> Of(long stream, long code) const;
  std::vector<long> Codes(long stream) const;

  std::vector<StatusEvent> statuses;
  std::vector<_MEDIA_PARAM> media;
  std::vector<long> mediaTypes;
  std::vector<_FRAME_INFO> videoEvents;
  int audioEvents = 0;
};

// Frames a test reads from a stream as its reader would.
struct ReadFrames {
  std::vector<_FRAME_INFO> video;
  std::vector<std::vector<uint8_t>> videoData;
  std::vector<_FRAME_INFO> audio;
  // One pass over both media types; true when anything came.
  bool Poll(IPulvexCtrl& ctrl, long stream);
};

// Collects every program log line while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::string Text() const;

 private:
  mutable std::mutex m_mutex;
  std::string m_text;
};

// Owns one server per test; skips the test when GStreamer is truly absent.
class RtspServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  CRtspTestServer server;
};

}  // namespace kavo::test

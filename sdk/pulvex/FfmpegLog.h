#pragma once
// Routes FFmpeg's own log lines into the program log. Lines are stripped of
// url credentials first: FFmpeg prints the urls it opens, and those carry
// the device's user and password.
#include <string>

namespace kavo {

// Installs the callback once per process; later calls do nothing.
void InstallFfmpegLog();

// The last RTSP answer above 400 that FFmpeg reported on this thread since
// ForgetRtspAnswer ("method SETUP failed: 454 Session Not Found"): the
// method and the status code; code 0 when there was none. FFmpeg's error
// codes merge every 4xx but 400 to 404, and never say which request failed.
struct RtspAnswer {
  std::string method;
  int code = 0;
};
RtspAnswer LastRtspAnswer();
void ForgetRtspAnswer();

// While on, FFmpeg's lines from this thread are not written (a stream that
// fails the same way again has said so once already).
void QuietFfmpegLog(bool on);

// Maps an av_log level to the program's log level; 0 = not written.
int FfmpegLogLevel(int avLevel);

}  // namespace kavo

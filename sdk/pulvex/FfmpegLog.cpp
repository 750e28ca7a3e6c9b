#include "FfmpegLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "sys/SysLog.h"

namespace kavo {
namespace {

thread_local RtspAnswer t_answer;
thread_local bool t_quiet = false;

// FFmpeg's RTSP client says "method %s failed: %d%s" for every answer above 400.
void NoteRtspAnswer(const char* fmt, const char* line) {
  if (std::strncmp(fmt, "method %s failed", 16) != 0) return;
  const char* at = std::strstr(line, "method ");
  char method[32] = {0};
  int code = 0;
  if (at && std::sscanf(at, "method %31s failed: %d", method, &code) == 2) t_answer = {method, code};
}

void FfmpegLogCallback(void* avcl, int level, const char* fmt, va_list args) {
  int ourLevel = FfmpegLogLevel(level);
  if (ourLevel == 0) return;
  char line[1024];
  int printPrefix = 1;
  av_log_format_line2(avcl, level, fmt, args, line, sizeof line, &printPrefix);
  size_t n = strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
  if (n == 0) return;
  NoteRtspAnswer(fmt, line);
  if (t_quiet) return;
  // SysLog redacts credentials itself; pass the line as an argument, never as
  // a format, since FFmpeg's text may hold '%'.
  SysLog(ourLevel, "FFmpeg: %s", RedactUrlCredentials(line).c_str());
}

}  // namespace

RtspAnswer LastRtspAnswer() { return t_answer; }
void ForgetRtspAnswer() { t_answer = RtspAnswer{}; }
void QuietFfmpegLog(bool on) { t_quiet = on; }

int FfmpegLogLevel(int avLevel) {
  if (avLevel <= AV_LOG_ERROR) return 3;
  if (avLevel <= AV_LOG_WARNING) return 5;
  return 0;
}

void InstallFfmpegLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    av_log_set_level(AV_LOG_WARNING);
    av_log_set_callback(FfmpegLogCallback);
  });
}

}  // namespace kavo

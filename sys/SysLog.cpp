/*
 * Sends formatted log lines to one replaceable sink. SysLog copies the sink under the mutex,
 * formats the line, masks credentials in URLs and calls the copy.
 */
#include "SysLog.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <regex>

namespace kavo {
namespace {
std::mutex g_sinkMutex;
LogSink g_sink;
}  // namespace

void SetLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  g_sink = std::move(sink);
}

bool AdoptHostLog() {
  auto host = reinterpret_cast<HostLogFunction>(dlsym(RTLD_DEFAULT, kHostLogSymbol));
  if (!host) return false;
  SetLogSink([host](int level, const std::string& line) { host(level, line.c_str()); });
  return true;
}

void SysLog(int level, const char* format, ...) {
  LogSink sink;
  {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    sink = g_sink;
  }
  // The lock is already released here, so a sink may itself log or replace the sink without a
  // deadlock.
  if (!sink) return;
  char buf[4096];
  va_list args;
  va_start(args, format);
  // Longer lines are cut to 4095 bytes and the terminator.
  vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  sink(level, RedactUrlCredentials(buf));
}

std::string RedactUrlCredentials(const std::string& text) {
  static const std::regex credentials(R"(([A-Za-z][A-Za-z0-9+.-]*://)[^/@\s]*@)");
  return std::regex_replace(text, credentials, "$1***@");
}

}  // namespace kavo

#include "core/Log.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/AppUtils.h"
#include "core/SafeFile.h"
#include "core/Settings.h"
#include "sys/SysLog.h"
#include "sys/TextCodec.h"

namespace {

constexpr int kLevelMask = 255;
const char kLogFileName[] = "clientlog.txt";

struct LogState {
  std::mutex mutex;  // one for the whole run, never replaced
  std::atomic<bool> open{false};
  FILE* file = nullptr;
  long long size = 0;
  std::string folder;
  int sock = -1;
  std::string viewerAddress;
  int viewerPort = -1;  // -1: not yet taken from the environment
  LogClock clock = nullptr;
  // Recent texts and how often each came in its current window.
  struct Repeat {
    std::time_t windowStart;
    int shown;
    long held;
  };
  std::unordered_map<std::string, Repeat> repeats;
};

// Never destroyed: threads and static destructors may still log at exit.
LogState& State() {
  static LogState* state = new LogState;
  return *state;
}

int PortFromEnvironment() {
  const char* text = std::getenv("KAVO_LOG_PORT");
  if (text && *text) {
    int port = std::atoi(text);
    if (port > 0 && port < 65536) return port;
  }
  return 3000;
}

std::time_t Now(const LogState& s) { return s.clock ? s.clock() : std::time(nullptr); }

std::tm LocalTime(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

// Keeps the newest kLogKeptFiles rotated files. Their names carry the
// rotation time from the year on, so the name order is the time order.
void RemoveOldLogFiles(const std::string& folder) {
  std::vector<std::string> rotated;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.rfind("clientlog-", 0) == 0 && name.size() > 14 && name.compare(name.size() - 4, 4, ".txt") == 0)
        rotated.push_back(name);
    }
    closedir(dir);
  }
  if (rotated.size() <= static_cast<size_t>(kLogKeptFiles)) return;
  std::sort(rotated.begin(), rotated.end());
  for (size_t i = 0; i + kLogKeptFiles < rotated.size(); ++i) std::remove((folder + rotated[i]).c_str());
}

// Renames the full clientlog.txt by its rotation time and opens a new one.
// A name taken by an earlier rotation in the same second is never replaced:
// the full file is then continued. Called with the log mutex held.
void RotateLogFile(LogState& s) {
  std::tm tm = LocalTime(Now(s));
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%02d-%02d-%02d-%02d-%02d-%02d", tm.tm_year % 100, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  char name[128];
  std::snprintf(name, sizeof name, "%s-%s%s", "clientlog", stamp, ".txt");
  const std::string current = s.folder + kLogFileName;
  kavo::RenameNoReplace(current, s.folder + name);
  s.file = std::fopen(current.c_str(), "a");
  RemoveOldLogFiles(s.folder);
}

void SendDatagram(LogState& s, const char* line, size_t len) {
  if (s.sock < 0) s.sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s.sock < 0) return;
  if (s.viewerPort < 0) s.viewerPort = PortFromEnvironment();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(s.viewerPort));
  if (inet_pton(AF_INET, s.viewerAddress.empty() ? "127.0.0.1" : s.viewerAddress.c_str(), &to.sin_addr) != 1) return;
  ssize_t sent = sendto(s.sock, line, len, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
  if (sent != static_cast<ssize_t>(len)) {
    shutdown(s.sock, SHUT_RDWR);
    close(s.sock);
    s.sock = -1;
  }
}

// Length of text[0..len) without a lead byte whose second byte was cut off.
size_t WholeCharacters(const char* text, size_t len) {
  size_t i = 0;
  while (i < len) {
    const size_t step = kavo::IsGbkLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
    if (i + step > len) break;
    i += step;
  }
  return i;
}

// "[Kavo2]:" + 19 characters of asctime + two blanks + message + newline.
size_t FormatLine(std::time_t t, const std::string& message, char (&line)[kLogLineMax]) {
  std::tm tm = LocalTime(t);
  char stamp[32];
  asctime_r(&tm, stamp);
  int head = std::snprintf(line, sizeof line, "[Kavo2]:%.19s  ", stamp);
  size_t room = sizeof line - static_cast<size_t>(head) - 2;  // newline and zero
  size_t len = message.size() <= room ? message.size() : WholeCharacters(message.c_str(), room);
  std::memcpy(line + head, message.data(), len);
  line[head + len] = '\n';
  line[head + len + 1] = '\0';
  return static_cast<size_t>(head) + len + 1;
}

// False when the text came too often lately and is held back; `summary`
// then or before it is the line that tells how often it was.
bool PassRepeat(LogState& s, const std::string& message, std::time_t now, std::string& summary) {
  if (s.repeats.size() > 1024) s.repeats.clear();  // many texts, none repeating much
  auto [it, fresh] = s.repeats.try_emplace(message, LogState::Repeat{now, 0, 0});
  LogState::Repeat& r = it->second;
  if (!fresh && (now - r.windowStart >= kLogRepeatWindow || now < r.windowStart)) {
    if (r.held > 0) {
      char text[320];
      std::snprintf(text, sizeof text, "(the next line was held back %ld times in %ld s)", r.held,
                    static_cast<long>(now - r.windowStart));
      summary = text;
    }
    r = LogState::Repeat{now, 0, 0};
  }
  if (r.shown >= kLogRepeatsShown) {
    ++r.held;
    return false;
  }
  ++r.shown;
  return true;
}

void WriteLine(LogState& s, const std::string& message) {
  char line[kLogLineMax];
  size_t lineLen = FormatLine(Now(s), message, line);
  if (s.file) {
    std::fwrite(line, 1, lineLen, s.file);
    s.size += static_cast<long long>(lineLen);
    std::fflush(s.file);
    if (s.size >= kLogRotateSize) {
      std::fprintf(s.file, "================= LOGIN USER : %s=================\r\n", g_szCurUserName);
      std::fclose(s.file);
      s.file = nullptr;
      RotateLogFile(s);
      s.size = 0;
    }
  }
  SendDatagram(s, line, lineLen);
}

void InstallSink() {
  static std::once_flag once;
  std::call_once(once, [] {
    kavo::SetLogSink([](int level, const std::string& line) { WriteLog(level, "%s", line.c_str()); });
  });
}

}  // namespace

int OpenLog(const char* path) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.open) return -1;
  FILE* f = std::fopen(path, "a+");
  if (!f) return -2;
  if (std::fseek(f, 0, SEEK_END) != 0 || std::ftell(f) < 0) {
    std::fclose(f);
    return -4;
  }
  s.file = f;
  s.size = std::ftell(f);
  std::string p = path;
  size_t slash = p.rfind('/');
  s.folder = slash == std::string::npos ? GetAppPath() : p.substr(0, slash + 1);
  if (s.folder.empty() || s.folder.back() != '/') s.folder.push_back('/');
  s.open = true;
  InstallSink();
  return 0;
}

int CloseLog() {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.open) return -3;
  // Also after a failed reopen (no file), so the UDP copies stop too.
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
  s.open = false;
  s.repeats.clear();
  return 0;
}

void WriteLog(int level, const char* format, ...) {
  LogState& s = State();
  if (!s.open || (level & kLevelMask) == 0) return;
  char buf[kLogLineMax];
  va_list args;
  va_start(args, format);
  int wanted = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  size_t len = std::strlen(buf);
  if (wanted >= static_cast<int>(sizeof buf)) len = WholeCharacters(buf, len);
  std::string message(buf, len);
  if (message.find("://") != std::string::npos && message.find('@') != std::string::npos)
    message = kavo::RedactUrlCredentials(message);

  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.open) return;  // closed while this line was being formatted
  std::string summary;
  bool pass = PassRepeat(s, message, Now(s), summary);
  if (!summary.empty()) WriteLine(s, summary);
  if (pass) WriteLine(s, message);
}

bool IsLogOpen() { return State().open; }

std::string GetLogFolder() {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.folder;
}

void SetLogViewer(const std::string& address, int port) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.viewerAddress = address;
  s.viewerPort = port;
}

int GetLogViewerPort() {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.viewerPort < 0) s.viewerPort = PortFromEnvironment();
  return s.viewerPort;
}

void SetLogClock(LogClock clock) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.clock = clock;
}

#pragma once
// The program log: one line per call, "[Kavo2]:<asctime 19 chars>  <text>",
// appended to clientlog.txt in the log folder, started anew past 10 MiB, and
// copied as one UDP datagram per line to a log viewer on 127.0.0.1:3000.
// Any thread may write; the log mutex is the innermost lock of the program.
// While the log is closed nothing is written or sent.
//
// A flood cannot fill the disk: at most kLogKeptFiles rotated files are
// kept (the oldest go), and one text repeated more than kLogRepeatsShown
// times within kLogRepeatWindow seconds is held back; the next time it
// comes after the window, one line says how often it was held back.
#include <ctime>
#include <string>

// 0 opened; -1 already open; -2 the file cannot be opened; -4 its size cannot be read.
int OpenLog(const char* path);
// 0 closed; -3 when the log is not open.
int CloseLog();
// Levels in use: 6 information, 3 error, -2 failures, 1, 2, 5. Level 0
// (and any level without a bit in 255) is never written. Never pass outside
// text (device or peer strings) as the format.
void WriteLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

bool IsLogOpen();
// Folder of the open log file with a trailing '/'.
std::string GetLogFolder();

// The size at which the file is started anew.
constexpr long long kLogRotateSize = 10485760;
constexpr int kLogKeptFiles = 20;
constexpr int kLogRepeatsShown = 10;
constexpr int kLogRepeatWindow = 10;
// Longest line, newline included; longer messages are cut.
constexpr int kLogLineMax = 5120;

// Where the datagrams go: an empty address means 127.0.0.1; port 3000 unless
// the environment variable KAVO_LOG_PORT names another (tests do, so that
// parallel runs never share a port).
void SetLogViewer(const std::string& address, int port);
int GetLogViewerPort();

// Tests fix the clock that stamps lines and names rotated files; null
// restores the system clock.
using LogClock = std::time_t (*)();
void SetLogClock(LogClock clock);

#pragma once
// Leaves a text report instead of a silent death when a fault signal
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT) reaches the process:
// exception code, fault location (module, load segment, offset), registers
// and a frame-pointer call stack, appended to "<program>.RPT" in the data
// folder (beside the program unless KAVO_HOME moves it). The process then
// dies of the original signal.
//
// One static object is made before the application starts. The handler runs
// on an alternate stack, so a stack overflow is reported too, on every thread
// that installed one (kavo::InstallThreadAltStack at the start of its body);
// it uses only async-signal-safe calls and state prepared by the constructor.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

#include "sys/WinTypes.h"

class CCrashReporter {
 public:
  // Installs the handler for the fault signals (keeping the previous
  // actions), gives the calling thread an alternate stack, builds the report
  // file name and snapshots what the handler must not compute itself: the
  // loaded modules' segments and the local time's UTC offset.
  CCrashReporter();
  // Installs the previous actions again.
  ~CCrashReporter();
  CCrashReporter(const CCrashReporter&) = delete;
  CCrashReporter& operator=(const CCrashReporter&) = delete;

  // The handler: writes the report, then ends the process with `signal`.
  static void OnUnhandledException(int signal, siginfo_t* info, void* context);

  // The report file's full path ("" before a reporter exists).
  static const char* ReportFileName();
  // The program path with the file name's extension of three or more
  // characters replaced by "RPT", else with ".RPT" appended; never the
  // program path itself. Only the file-name part is looked at.
  static std::string MakeReportFileName(const std::string& programPath);

  // The exception code a fault signal stands for. Signals another process
  // sent (si_code <= 0) and signals without a processor exception keep their
  // signal number as code. A SIGSEGV close to the stack pointer is a stack
  // overflow.
  static DWORD GetExceptionCode(int signal, int siCode, uintptr_t faultAddress, uintptr_t stackPointer);
  // The name of one of the 22 known codes; for a signal number, the
  // system's text for that signal; else "".
  static const char* GetExceptionText(DWORD code);

  // Module path, 1-based load segment number and offset in that segment of
  // a code address. FALSE (section and offset 0, empty path) when no module
  // holds it.
  static BOOL GetFaultLocation(uintptr_t address, char* module, size_t moduleSize, DWORD& section, uintptr_t& offset);

  // Frame-pointer walk from (pc, frame): one line per frame while the next
  // frame is aligned, above the current one and readable.
  static void WriteCallStack(int fd, uintptr_t pc, uintptr_t frame);

  // printf-like write of at most 1023 bytes to fd (%d %u %x %X %s %c %%, with
  // '0'/'-' flags, a width or '*', and the 'l'/'ll'/'z' lengths);
  // async-signal-safe.
  static int ReportPrintf(int fd, const char* format, ...) __attribute__((format(printf, 2, 3)));
};

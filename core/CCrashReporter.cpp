/*
 * Catches fault signals and abort, appends a text report (time, exception code, module and offset,
 * registers, call stack) to a .RPT file in the data folder, then lets the signal end the process.
 * The constructor prepares paths, UTC offset and module list in globals and only then installs
 * OnUnhandledException. From there control runs through WriteReport to GetExceptionCode,
 * GetFaultLocation and WriteCallStack, with formatted text going out through ReportPrintf. Code
 * reached from the handler has to avoid allocation and stdio, because the fault may have struck
 * inside them.
 */
#include "core/CCrashReporter.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>

#include "core/OleDate.h"
#include "sys/AppPaths.h"
#include "sys/ThreadAltStack.h"

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
constexpr int kSignalCount = sizeof kFaultSignals / sizeof kFaultSignals[0];
constexpr size_t kPathSize = 4096;
constexpr size_t kModulePathSize = MAX_PATH;
constexpr int kMaxModules = 512;
constexpr int kMaxSegments = 8;
// A SIGSEGV this close to the stack pointer is the stack running out.
constexpr uintptr_t kStackOverflowReach = 64 * 1024;
// 1970-01-01 in OleDate's days.
constexpr double kOleDateUnixEpoch = 25569.0;

// One loaded module as it stood at start-up. start and size describe its loadable segments in
// header order, and the index plus one is the section number in the report.
struct ModuleInfo {
  const char* path;  // owned by the dynamic linker (or g_programPath)
  int segments;
  uintptr_t start[kMaxSegments];
  uintptr_t size[kMaxSegments];
};

// Everything the handler reads, prepared before any fault.
char g_reportFile[kPathSize];
// SnapshotModule stores a pointer to this buffer, so it has to be filled before the module list is
// read.
char g_programPath[kPathSize];
long g_utcOffset;
ModuleInfo g_modules[kMaxModules];
int g_moduleCount;
struct sigaction g_previous[kSignalCount];
bool g_installed;
// The thread writing a report (0: none); a second faulting thread waits for
// it to end the process.
std::atomic<long> g_reportingThread{0};

struct KnownCode {
  DWORD code;
  const char* name;
};
// Codes and names follow the Windows exception codes. They all lie far above the signal numbers,
// so GetExceptionText can take either kind of value without confusing them.
constexpr KnownCode kKnownCodes[] = {
    {0x80000001, "GUARD_PAGE"},
    {0x80000002, "DATATYPE_MISALIGNMENT"},
    {0x80000003, "BREAKPOINT"},
    {0x80000004, "SINGLE_STEP"},
    {0xC0000005, "ACCESS_VIOLATION"},
    {0xC0000006, "IN_PAGE_ERROR"},
    {0xC0000008, "INVALID_HANDLE"},
    {0xC000001D, "ILLEGAL_INSTRUCTION"},
    {0xC0000025, "NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, "INVALID_DISPOSITION"},
    {0xC000008C, "ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "FLT_DENORMAL_OPERAND"},
    {0xC000008E, "FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "FLT_INEXACT_RESULT"},
    {0xC0000090, "FLT_INVALID_OPERATION"},
    {0xC0000091, "FLT_OVERFLOW"},
    {0xC0000092, "FLT_STACK_CHECK"},
    {0xC0000093, "FLT_UNDERFLOW"},
    {0xC0000094, "INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "INT_OVERFLOW"},
    {0xC0000096, "PRIV_INSTRUCTION"},
    {0xC00000FD, "STACK_OVERFLOW"},
};

// --- An async-signal-safe formatter: no locale, no allocation.

struct Out {
  char* buf;
  size_t size;
  size_t len;
  void Put(char c) {
    // Keeps one byte for the terminating zero and drops what does not fit. Written as a sum
    // because size - 1 would wrap for an empty buffer.
    if (len + 1 < size) buf[len++] = c;
  }
};

// -5 at width 4 gives "-005" with a zero pad and "  -5" with blanks. When left is set the fill
// goes after the text and is blank whatever pad says.
void PutPadded(Out& out, const char* digits, size_t n, int width, bool left, char pad) {
  int fill = width > static_cast<int>(n) ? width - static_cast<int>(n) : 0;
  if (!left) {
    // A zero pad goes between the sign and the digits.
    if (pad == '0' && n > 0 && *digits == '-') {
      out.Put('-');
      ++digits;
      --n;
    }
    while (fill-- > 0) out.Put(pad);
  }
  for (size_t i = 0; i < n; ++i) out.Put(digits[i]);
  while (left && fill-- > 0) out.Put(' ');
}

size_t UnsignedDigits(unsigned long long v, unsigned base, bool upper, char* tmp, size_t tmpSize) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  size_t n = 0;
  char rev[32];
  // Runs at least once, so 0 gives "0". The digits come out lowest first and are turned round
  // below; 64 bits need at most 20 digits, which fits the callers' buffers.
  do {
    rev[n++] = set[v % base];
    v /= base;
  } while (v && n < sizeof rev);
  for (size_t i = 0; i < n && i < tmpSize; ++i) tmp[i] = rev[n - 1 - i];
  return n;
}

// A small printf for use inside the handler: flags '-' and '0', a width in digits or '*', the
// sizes l, ll and z, and the conversions d, i, u, x, X, s, c and %. Precision and floating point
// are not understood. The result is the length actually stored, not that of the full text as with
// snprintf.
size_t FormatSafe(char* buf, size_t size, const char* fmt, va_list ap) {
  Out out{buf, size, 0};
  for (const char* p = fmt; *p; ++p) {
    if (*p != '%') {
      out.Put(*p);
      continue;
    }
    ++p;
    bool left = false;
    char pad = ' ';
    for (; *p == '-' || *p == '0'; ++p) {
      if (*p == '-') left = true;
      else pad = '0';
    }
    int width = 0;
    if (*p == '*') {
      width = va_arg(ap, int);
      ++p;
    }
    for (; *p >= '0' && *p <= '9'; ++p) width = width * 10 + (*p - '0');
    int longs = 0;
    bool sizeT = false;
    for (; *p == 'l' || *p == 'z'; ++p) {
      if (*p == 'l') ++longs;
      else sizeT = true;
    }
    char tmp[40];
    size_t n = 0;
    switch (*p) {
      case 'd':
      case 'i': {
        long long v = sizeT        ? va_arg(ap, ssize_t)
                      : longs >= 2 ? va_arg(ap, long long)
                      : longs      ? va_arg(ap, long)
                                   : va_arg(ap, int);
        // Negating in unsigned arithmetic also works for the smallest long long, whose positive
        // value does not fit the signed type.
        unsigned long long mag = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        if (v < 0) tmp[n++] = '-';
        n += UnsignedDigits(mag, 10, false, tmp + n, sizeof tmp - n);
        PutPadded(out, tmp, n, width, left, pad);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        unsigned long long v = sizeT        ? va_arg(ap, size_t)
                               : longs >= 2 ? va_arg(ap, unsigned long long)
                               : longs      ? va_arg(ap, unsigned long)
                                            : va_arg(ap, unsigned);
        n = UnsignedDigits(v, *p == 'u' ? 10 : 16, *p == 'X', tmp, sizeof tmp);
        PutPadded(out, tmp, n, width, left, pad);
        break;
      }
      case 's': {
        const char* s = va_arg(ap, const char*);
        if (!s) s = "";
        PutPadded(out, s, strlen(s), width, left, ' ');
        break;
      }
      case 'c':
        tmp[0] = static_cast<char>(va_arg(ap, int));
        PutPadded(out, tmp, 1, width, left, ' ');
        break;
      case '%': out.Put('%'); break;
      default:  // an unknown conversion, or the format ended after '%'
        // The argument's type is unknown here, so later ones could not be fetched correctly, and
        // after a lone '%' the loop would step past the end of the format.
        return out.len;
    }
  }
  if (out.size) out.buf[out.len] = '\0';
  return out.len;
}

void WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    // write may take only part of the data or be interrupted; the rest is tried again. On another
    // error the text is given up, as the handler has nowhere to report it.
    ssize_t w = write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    data += w;
    n -= static_cast<size_t>(w);
  }
}

// Reads our own memory without faulting: EFAULT instead of a signal.
bool ReadOwnMemory(uintptr_t address, void* out, size_t n) {
  iovec local{out, n};
  iovec remote{reinterpret_cast<void*>(address), n};
  // A range that runs into an unmapped page can give a short count, which is a failure too.
  return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(n);
}

void CopyPath(char* out, size_t size, const char* path) {
  size_t n = strnlen(path, size - 1);
  memcpy(out, path, n);
  out[n] = '\0';
}

int SnapshotModule(dl_phdr_info* info, size_t, void*) {
  if (g_moduleCount >= kMaxModules) return 1;
  ModuleInfo& m = g_modules[g_moduleCount];
  // The program itself has no name in the list; it is the first entry.
  m.path = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : g_moduleCount == 0 ? g_programPath : "";
  m.segments = 0;
  for (int i = 0; i < info->dlpi_phnum && m.segments < kMaxSegments; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    m.start[m.segments] = info->dlpi_addr + ph.p_vaddr;
    m.size[m.segments] = ph.p_memsz;
    ++m.segments;
  }
  ++g_moduleCount;
  return 0;
}

const char kSeparator[] = "//=====================================================\r\n";

void WriteDateLine(int fd) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Plain arithmetic on the cached offset: localtime_r may take locks.
  const long long local = static_cast<long long>(now.tv_sec) + g_utcOffset;
  // Half a day, 43200 seconds, gives 25569.5, which is 1970-01-01 12:00.
  const OleDate date{kOleDateUnixEpoch + static_cast<double>(local) / 86400.0, OleDate::valid};
  // "年", "月", "日" in GBK, as every text file of the program.
  CCrashReporter::ReportPrintf(fd, "%4d\xC4\xEA%2d\xD4\xC2%2d\xC8\xD5 %2d:%2d:%2d\r\n", date.GetYear(), date.GetMonth(),
                               date.GetDay(), date.GetHour(), date.GetMinute(), date.GetSecond());
}

void WriteRegisters(int fd, const ucontext_t* uc) {
#if defined(__x86_64__)
  const greg_t* r = uc->uc_mcontext.gregs;
  const unsigned long segs = static_cast<unsigned long>(r[REG_CSGSFS]);
  // The kernel packs four 16-bit selectors in one word: CS lowest, then GS, FS and SS. SS is valid
  // only when the flag says so, otherwise 0 is printed.
  const unsigned cs = segs & 0xFFFF, gs = (segs >> 16) & 0xFFFF, fs = (segs >> 32) & 0xFFFF,
                 ss = (uc->uc_flags & 0x2 /* UC_SIGCONTEXT_SS */) ? (segs >> 48) & 0xFFFF : 0;
  CCrashReporter::ReportPrintf(
      fd, "RAX:%016llX\r\nRBX:%016llX\r\nRCX:%016llX\r\nRDX:%016llX\r\nRSI:%016llX\r\nRDI:%016llX\r\n", r[REG_RAX],
      r[REG_RBX], r[REG_RCX], r[REG_RDX], r[REG_RSI], r[REG_RDI]);
  CCrashReporter::ReportPrintf(fd, "CS:RIP:%04X:%016llX\r\n", cs, r[REG_RIP]);
  CCrashReporter::ReportPrintf(fd, "SS:RSP:%04X:%016llX  RBP:%016llX\r\n", ss, r[REG_RSP], r[REG_RBP]);
  // The 64-bit context does not hold DS and ES, so zeros fill their columns.
  CCrashReporter::ReportPrintf(fd, "DS:%04X  ES:%04X  FS:%04X  GS:%04X\r\n", 0u, 0u, fs, gs);
  CCrashReporter::ReportPrintf(fd, "Flags:%08X\r\n", static_cast<unsigned>(r[REG_EFL]));
#elif defined(__i386__)
  const greg_t* r = uc->uc_mcontext.gregs;
  CCrashReporter::ReportPrintf(fd, "EAX:%08X\r\nEBX:%08X\r\nECX:%08X\r\nEDX:%08X\r\nESI:%08X\r\nEDI:%08X\r\n",
                               r[REG_EAX], r[REG_EBX], r[REG_ECX], r[REG_EDX], r[REG_ESI], r[REG_EDI]);
  CCrashReporter::ReportPrintf(fd, "CS:EIP:%04X:%08X\r\n", r[REG_CS] & 0xFFFF, r[REG_EIP]);
  CCrashReporter::ReportPrintf(fd, "SS:ESP:%04X:%08X  EBP:%08X\r\n", r[REG_SS] & 0xFFFF, r[REG_ESP], r[REG_EBP]);
  CCrashReporter::ReportPrintf(fd, "DS:%04X  ES:%04X  FS:%04X  GS:%04X\r\n", r[REG_DS] & 0xFFFF, r[REG_ES] & 0xFFFF,
                               r[REG_FS] & 0xFFFF, r[REG_GS] & 0xFFFF);
  CCrashReporter::ReportPrintf(fd, "Flags:%08X\r\n", r[REG_EFL]);
#else
#error "the crash report knows the registers of x86 builds only"
#endif
}

// frame is a frame base only in code built with frame pointers; elsewhere the register can hold
// any value, so WriteCallStack tests it before each step.
void ContextPointers(const ucontext_t* uc, uintptr_t& pc, uintptr_t& sp, uintptr_t& frame) {
#if defined(__x86_64__)
  pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
  sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
  frame = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RBP]);
#else
  pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
  sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_ESP]);
  frame = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EBP]);
#endif
}

void WriteReport(int fd, int signal, const siginfo_t* info, const ucontext_t* uc) {
  uintptr_t pc, sp, frame;
  ContextPointers(uc, pc, sp, frame);
  DWORD code = CCrashReporter::GetExceptionCode(signal, info ? info->si_code : 0,
                                                info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0, sp);
  char module[kModulePathSize];
  DWORD section = 0;
  uintptr_t offset = 0;
  CCrashReporter::GetFaultLocation(pc, module, sizeof module, section, offset);

  WriteAll(fd, kSeparator, sizeof kSeparator - 1);
  WriteDateLine(fd);
  WriteAll(fd, kSeparator, sizeof kSeparator - 1);
  CCrashReporter::ReportPrintf(fd, "Exception code: %08X %s\r\n", code, CCrashReporter::GetExceptionText(code));
  CCrashReporter::ReportPrintf(fd, "Fault address:  %0*lX %02X:%08lX %s\r\n", static_cast<int>(2 * sizeof(void*)), pc,
                               section, offset, module);
  CCrashReporter::ReportPrintf(fd, "\r\nRegisters:\r\n");
  WriteRegisters(fd, uc);
  CCrashReporter::ReportPrintf(fd, "\r\nCall stack:\r\n");
  CCrashReporter::ReportPrintf(fd, "Address   Frame     Logical addr  Module\r\n");
  CCrashReporter::WriteCallStack(fd, pc, frame);
  CCrashReporter::ReportPrintf(fd, "\r\n");
}

// Ends the process with the signal's default action (and its exit status).
[[noreturn]] void DieOf(int signal) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signal, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  // The signal is blocked while its handler runs; without this, raise would leave it pending and
  // the process would end through _exit instead.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  // Reached only if the signal did not end the process; SIGSEGV would give 128 + 11 = 139, as a
  // shell shows it.
  _exit(128 + signal);
}

// Binds the functions the handler calls now, so that a fault never runs the
// dynamic linker's lazy binding on the alternate stack.
void BindHandlerFunctions() {
  long probe = 0;
  // The calls here are made for their binding alone and their results do not matter: zero bytes
  // are read, and descriptor -1 makes fsync and flock fail at once.
  ReadOwnMemory(reinterpret_cast<uintptr_t>(&probe), &probe, 0);
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  fsync(-1);
  flock(-1, LOCK_EX);
  sigdescr_np(SIGSEGV);
  syscall(SYS_gettid);
}

}  // namespace

CCrashReporter::CCrashReporter() {
  const std::string program = kavo::ExecutablePath();
  CopyPath(g_programPath, sizeof g_programPath, program.c_str());
  // Without a program path g_reportFile stays empty, and the handler then ends the process without
  // a report.
  if (!program.empty()) {
    // The name follows the program; the folder is the data folder.
    std::string name = MakeReportFileName(program);
    CopyPath(g_reportFile, sizeof g_reportFile, (kavo::DataDir() + name.substr(name.rfind('/') + 1)).c_str());
  }
  time_t now = time(nullptr);
  tm local{};
  g_utcOffset = localtime_r(&now, &local) ? local.tm_gmtoff : 0;
  g_moduleCount = 0;
  dl_iterate_phdr(SnapshotModule, nullptr);
  BindHandlerFunctions();
  kavo::InstallThreadAltStack();
  // A further object renews the data above but must not install again, or g_previous would hold
  // this handler and the destructor could not restore the earlier ones.
  if (g_installed) return;
  struct sigaction action {};
  action.sa_sigaction = OnUnhandledException;
  // SA_ONSTACK runs the handler on the alternate stack; after a stack overflow the normal one has
  // no room for it.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kFaultSignals[i], &action, &g_previous[i]);
  g_installed = true;
}

CCrashReporter::~CCrashReporter() {
  if (!g_installed) return;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kFaultSignals[i], &g_previous[i], nullptr);
  g_installed = false;
}

void CCrashReporter::OnUnhandledException(int signal, siginfo_t* info, void* context) {
  const long self = syscall(SYS_gettid);
  long none = 0;
  // Only the first faulting thread gets past this. On failure none receives the id of the thread
  // that holds the report, which separates a fault in the reporting itself from one in another
  // thread.
  if (!g_reportingThread.compare_exchange_strong(none, self)) {
    if (none == self) DieOf(signal);  // faulted while writing the report
    for (;;) pause();                 // the reporting thread ends the process
  }
  int fd = g_reportFile[0] ? open(g_reportFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  if (fd >= 0) {
    // Another process may be appending to the same report file; the lock keeps the reports from
    // mixing and goes when the descriptor closes.
    flock(fd, LOCK_EX);
    WriteReport(fd, signal, info, static_cast<const ucontext_t*>(context));
    fsync(fd);
    close(fd);
  }
  DieOf(signal);
}

const char* CCrashReporter::ReportFileName() { return g_reportFile; }

// Replaces an extension of three or more characters and otherwise appends: /opt/player.bin and
// /opt/player both give /opt/player.RPT, while /opt/player.so gives /opt/player.so.RPT. A dot in a
// folder name, as in /opt/v1.25/player, does not count.
std::string CCrashReporter::MakeReportFileName(const std::string& programPath) {
  const size_t nameStart = programPath.rfind('/') + 1;  // 0 without a folder
  const size_t dot = programPath.rfind('.');
  std::string report;
  if (dot != std::string::npos && dot >= nameStart && programPath.size() - dot - 1 >= 3) {
    report = programPath.substr(0, dot + 1) + "RPT";
  }
  // A program already named *.RPT must not report into itself.
  if (report.empty() || report == programPath) report = programPath + ".RPT";
  return report;
}

DWORD CCrashReporter::GetExceptionCode(int signal, int siCode, uintptr_t faultAddress, uintptr_t stackPointer) {
  if (siCode <= 0) return static_cast<DWORD>(signal);  // sent, not raised by the processor
  switch (signal) {
    case SIGSEGV: {
      // Pushes and calls touch memory next to the stack pointer, so a fault within 64 KiB on
      // either side is reported as STACK_OVERFLOW; a null pointer normally lies far away and
      // becomes ACCESS_VIOLATION. The larger value comes first since the difference is unsigned.
      uintptr_t distance = faultAddress > stackPointer ? faultAddress - stackPointer : stackPointer - faultAddress;
      return distance <= kStackOverflowReach ? 0xC00000FD : 0xC0000005;
    }
    case SIGBUS: return 0x80000002;
    case SIGFPE:
      switch (siCode) {
        case FPE_INTDIV: return 0xC0000094;
        case FPE_INTOVF: return 0xC0000095;
        case FPE_FLTDIV: return 0xC000008E;
        case FPE_FLTOVF: return 0xC0000091;
        case FPE_FLTUND: return 0xC0000093;
        case FPE_FLTRES: return 0xC000008F;
        case FPE_FLTINV: return 0xC0000090;
        case FPE_FLTSUB: return 0xC000008C;
        default: return static_cast<DWORD>(signal);
      }
    case SIGILL: return siCode == ILL_PRVOPC || siCode == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
    case SIGTRAP: return siCode == TRAP_TRACE ? 0x80000004 : 0x80000003;
    default: return static_cast<DWORD>(signal);
  }
}

const char* CCrashReporter::GetExceptionText(DWORD code) {
  for (const KnownCode& k : kKnownCodes) {
    if (k.code == code) return k.name;
  }
  if (code > 0 && code < static_cast<DWORD>(NSIG)) {
    // sigdescr_np returns a fixed untranslated text, while strsignal may translate and allocate,
    // which the handler must not do.
    const char* text = sigdescr_np(static_cast<int>(code));
    if (text) return text;
  }
  return "";
}

BOOL CCrashReporter::GetFaultLocation(uintptr_t address, char* module, size_t moduleSize, DWORD& section,
                                      uintptr_t& offset) {
  section = 0;
  offset = 0;
  if (moduleSize) module[0] = '\0';
  for (int m = 0; m < g_moduleCount; ++m) {
    const ModuleInfo& mod = g_modules[m];
    for (int s = 0; s < mod.segments; ++s) {
      // Unsigned subtraction checks both ends at once: for a segment at 1000 of size 200 (hex),
      // 1010 gives 10 and matches, while 0FFF wraps to a huge number and does not.
      if (address - mod.start[s] < mod.size[s]) {
        if (moduleSize) CopyPath(module, moduleSize, mod.path);
        section = static_cast<DWORD>(s + 1);
        offset = address - mod.start[s];
        return TRUE;
      }
    }
  }
  // A module loaded after start-up: named, with its offset from its load
  // address and no segment.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(address), &info) && info.dli_fname && info.dli_fbase) {
    if (moduleSize) CopyPath(module, moduleSize, info.dli_fname);
    offset = address - reinterpret_cast<uintptr_t>(info.dli_fbase);
    return TRUE;
  }
  return FALSE;
}

void CCrashReporter::WriteCallStack(int fd, uintptr_t pc, uintptr_t frame) {
  const int digits = static_cast<int>(2 * sizeof(void*));
  for (;;) {
    char module[kModulePathSize];
    DWORD section = 0;
    uintptr_t offset = 0;
    GetFaultLocation(pc, module, sizeof module, section, offset);
    // The line is written before the frame is read, so the fault address appears even when the
    // frame register is useless.
    ReportPrintf(fd, "%0*lX  %0*lX  %04X:%08lX %s\r\n", digits, pc, digits, frame, section, offset, module);
    // [frame] is the caller's frame, [frame + one word] the return address.
    uintptr_t words[2];
    if (!ReadOwnMemory(frame, words, sizeof words)) return;
    const uintptr_t next = words[0];
    uintptr_t probe[2];
    // The stack grows downwards, so a caller's frame lies higher. Demanding a strictly larger
    // address also makes the walk end on a damaged or circular chain; a saved frame of 0 stops it
    // normally.
    if (next % sizeof(void*) != 0 || next <= frame || !ReadOwnMemory(next, probe, sizeof probe)) return;
    pc = words[1];
    frame = next;
  }
}

// Builds the text in a 1024-byte stack buffer, so one call gives at most 1023 characters and
// longer text is cut. The printf family is not async-signal-safe, which is why FormatSafe does the
// work.
int CCrashReporter::ReportPrintf(int fd, const char* format, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  size_t n = FormatSafe(buf, sizeof buf, format, ap);
  va_end(ap);
  WriteAll(fd, buf, n);
  return static_cast<int>(n);
}

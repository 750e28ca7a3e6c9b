// The crash report's parts that run without a crash: file name, codes,
// formatter and the frame walk over synthetic frames.
#include "core/CCrashReporter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// An extension is replaced only when at least three characters follow the last dot of the file
// name: "html" goes, "so" stays and gets ".RPT" behind it. "RPT" itself is also kept, since
// replacing it would give the program's own path.
TEST(CrashReportFileName, ReplacesOnlyTheFileNamesExtension) {
  struct Case {
    const char* program;
    const char* report;
  } cases[] = {
      {"Kavo.exe", "Kavo.RPT"},
      {"/opt/kavo/Kavo.exe", "/opt/kavo/Kavo.RPT"},
      {"/opt/kavo/Kavo", "/opt/kavo/Kavo.RPT"},
      {"/opt/kavo.d/Kavo", "/opt/kavo.d/Kavo.RPT"},  // a dot in a folder name is no extension
      {"/opt/kavo/Kavo.bin", "/opt/kavo/Kavo.RPT"},
      {"/opt/kavo/Kavo.html", "/opt/kavo/Kavo.RPT"},
      {"/opt/kavo/Kavo.so", "/opt/kavo/Kavo.so.RPT"},  // shorter than three characters
      {"/opt/kavo/Kavo.", "/opt/kavo/Kavo..RPT"},
      {"/opt/kavo/Kavo.RPT", "/opt/kavo/Kavo.RPT.RPT"},  // never the program itself
  };
  for (const Case& c : cases) EXPECT_EQ(CCrashReporter::MakeReportFileName(c.program), c.report) << c.program;
}

TEST(CrashExceptionCode, MapsFaultSignalsToExceptionCodes) {
  // A made-up stack pointer. Only the distance of the fault address from it matters: sp - 8 counts
  // as a stack overflow, while 0 and 0x1000 are ordinary access violations.
  const uintptr_t sp = 0x7ffd00100000;
  struct Case {
    int signal, siCode;
    uintptr_t faultAddress;
    DWORD code;
  } cases[] = {
      {SIGSEGV, SEGV_MAPERR, 0, 0xC0000005},
      {SIGSEGV, SEGV_ACCERR, 0x1000, 0xC0000005},
      {SIGSEGV, SEGV_MAPERR, sp - 8, 0xC00000FD},  // just below the stack pointer
      {SIGSEGV, SI_USER, 0, SIGSEGV},              // sent by kill, not a fault
      {SIGBUS, BUS_ADRALN, 0x1001, 0x80000002},
      {SIGFPE, FPE_INTDIV, 0, 0xC0000094},
      {SIGFPE, FPE_INTOVF, 0, 0xC0000095},
      {SIGFPE, FPE_FLTDIV, 0, 0xC000008E},
      {SIGFPE, FPE_FLTINV, 0, 0xC0000090},
      {SIGILL, ILL_ILLOPC, 0, 0xC000001D},
      {SIGILL, ILL_PRVOPC, 0, 0xC0000096},
      {SIGTRAP, SI_KERNEL, 0, 0x80000003},
      {SIGTRAP, TRAP_TRACE, 0, 0x80000004},
      {SIGABRT, SI_TKILL, 0, SIGABRT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CCrashReporter::GetExceptionCode(c.signal, c.siCode, c.faultAddress, sp), c.code)
        << "signal " << c.signal << " code " << c.siCode;
  }
}

TEST(CrashExceptionText, NamesKnownCodesAndGivesTheSystemTextOtherwise) {
  EXPECT_STREQ(CCrashReporter::GetExceptionText(0xC0000005), "ACCESS_VIOLATION");
  EXPECT_STREQ(CCrashReporter::GetExceptionText(0xC00000FD), "STACK_OVERFLOW");
  EXPECT_STREQ(CCrashReporter::GetExceptionText(0x80000001), "GUARD_PAGE");
  EXPECT_STREQ(CCrashReporter::GetExceptionText(SIGABRT), "Aborted");
  EXPECT_STREQ(CCrashReporter::GetExceptionText(SIGSEGV), "Segmentation fault");
  // EXPECT_STREQ tells a null pointer from an empty string, so an unknown code must give a real,
  // empty text.
  EXPECT_STREQ(CCrashReporter::GetExceptionText(0x12345678), "");
}

// What a writer sends to a file descriptor.
std::string Captured(const std::function<void(int fd)>& writer) {
  // mkstemp writes the chosen name into this array, so it can't be a pointer to a literal.
  char name[] = "/tmp/kavo-crash-capture-XXXXXX";
  int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  // The file lives on through the open descriptor and disappears when that is closed, so nothing
  // is left in /tmp.
  unlink(name);
  writer(fd);
  std::string text;
  char buf[4096];
  ssize_t n;
  // The writer leaves the file position at the end of its output.
  lseek(fd, 0, SEEK_SET);
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

// Compares ReportPrintf with the C library for the same arguments. They are evaluated twice, so
// they must have no side effects, and the expected text must fit into 1023 characters.
#define EXPECT_FORMATS_LIKE_SNPRINTF(...)                                                          \
  do {                                                                                             \
    char expected[1024];                                                                           \
    std::snprintf(expected, sizeof expected, __VA_ARGS__);                                         \
    EXPECT_EQ(Captured([&](int fd) { CCrashReporter::ReportPrintf(fd, __VA_ARGS__); }), expected); \
  } while (0)

TEST(CrashReportPrintf, FormatsTheReportsConversionsAsPrintfDoes) {
  EXPECT_FORMATS_LIKE_SNPRINTF("Exception code: %08X %s\r\n", 0xC0000005u, "ACCESS_VIOLATION");
  EXPECT_FORMATS_LIKE_SNPRINTF("%4d\xC4\xEA%2d\xD4\xC2%2d\xC8\xD5 %2d:%2d:%2d\r\n", 2026, 3, 7, 9, 5, 0);
  EXPECT_FORMATS_LIKE_SNPRINTF("Fault address:  %016lX %02X:%08lX %s\r\n", 0x55b456914470ul, 2u, 0x3470ul, "/x");
  // The star takes the width from the arguments: 16 turns 0xABC into thirteen zeros and "ABC". The
  // last value is above INT_MAX and shows that %u is not read as signed.
  EXPECT_FORMATS_LIKE_SNPRINTF("%0*lX|%-6s|%5s|%c|%%|%u", 16, 0xABCul, "ab", "cd", 'q', 4000000000u);
  EXPECT_FORMATS_LIKE_SNPRINTF("%d %05d %-5d| %x %llX %zu", -42, -42, 7, 255u, 0xFFFFFFFFFFull, static_cast<size_t>(9));
  // The lowest values have no positive counterpart in their type, so a formatter that simply
  // negates them would go wrong. They are written as a subtraction because the literal without its
  // sign would not fit the type.
  EXPECT_FORMATS_LIKE_SNPRINTF("%d %ld", -2147483647 - 1, -9223372036854775807L - 1);
}

TEST(CrashReportPrintf, CutsAtTheBufferSize) {
  // 3000 characters go in and 1023 come out, as with snprintf into a buffer of 1024 bytes with its
  // terminating zero.
  std::string longText(3000, 'y');
  EXPECT_EQ(Captured([&](int fd) { CCrashReporter::ReportPrintf(fd, "%s", longText.c_str()); }),
            std::string(1023, 'y'));
}

// Splits at CR LF; any text left behind the last pair fails the test.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0, end;
  while ((end = text.find("\r\n", start)) != std::string::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_EQ(start, text.size()) << "a line without CR LF";
  return lines;
}

std::string Hex16(uintptr_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%016lX", static_cast<unsigned long>(v));
  return buf;
}

TEST(CrashCallStack, FollowsTheFrameChainAndStopsWhereItIsCorrupt) {
  // Frames as a caller-saved chain: [frame] = next frame, [frame + 8] = return address.
  alignas(16) uintptr_t stack[16] = {};
  auto at = [&](int i) { return reinterpret_cast<uintptr_t>(&stack[i]); };
  // Elements are 8 bytes wide, so stack[1] lies at frame + 8 and holds the return address of the
  // frame at stack[0].
  stack[0] = at(4), stack[1] = 0x1111;
  stack[4] = at(8), stack[5] = 0x2222;
  stack[8] = 0, stack[9] = 0x3333;  // the outermost frame
  // The first line pairs the given pc with the starting frame; each further line pairs a return
  // address with the frame it leads to. This gives 0x1000 with at(0), 0x1111 with at(4) and 0x2222
  // with at(8). The frame at at(8) has no next frame, so 0x3333 gets no line.
  std::vector<std::string> lines = Lines(Captured([&](int fd) { CCrashReporter::WriteCallStack(fd, 0x1000, at(0)); }));
  ASSERT_EQ(lines.size(), 3u);
  // No module holds 0x1000, so section and offset are zero and the module name is empty; the blank
  // before it remains.
  EXPECT_EQ(lines[0], Hex16(0x1000) + "  " + Hex16(at(0)) + "  0000:00000000 ");
  // Two columns of 16 digits and the two blanks between them make 34 characters. The module
  // columns are left out of the comparison.
  EXPECT_EQ(lines[1].substr(0, 34), Hex16(0x1111) + "  " + Hex16(at(4)));
  EXPECT_EQ(lines[2].substr(0, 34), Hex16(0x2222) + "  " + Hex16(at(8)));

  // Each case starts at stack[2] with one bad link. Only the starting line may appear, and 0x4444
  // must not be printed. A frame that links to itself would otherwise keep the walk going in a
  // circle.
  struct Case {
    const char* what;
    uintptr_t next;
  } corrupt[] = {
      {"next frame below the current one", at(0)},
      {"next frame equal to the current one", at(2)},
      {"next frame not aligned", at(4) + 1},
      {"next frame unreadable", 8},
  };
  for (const Case& c : corrupt) {
    stack[2] = c.next, stack[3] = 0x4444;
    EXPECT_EQ(Lines(Captured([&](int fd) { CCrashReporter::WriteCallStack(fd, 0x1000, at(2)); })).size(), 1u) << c.what;
  }
  // A frame pointer that points nowhere still gives its line.
  EXPECT_EQ(Lines(Captured([&](int fd) { CCrashReporter::WriteCallStack(fd, 0x1000, 16); })).size(), 1u);
}

// Only its address is used, as a place that surely lies in the test program.
void CodeOfThisProgram() {}

// The program's own code and the code of the core, which lives in a shared
// library of its own: each fault address is told by the module that holds it.
TEST(CrashFaultLocation, FindsTheLoadSegmentOfOurOwnCode) {
  CCrashReporter reporter;  // snapshots the loaded modules
  char module[MAX_PATH];
  DWORD section = 0;
  uintptr_t offset = 0;
  const struct {
    uintptr_t address;
    const char* module;
  } cases[] = {{reinterpret_cast<uintptr_t>(&CodeOfThisProgram), "probes_tests"},
               {reinterpret_cast<uintptr_t>(&CCrashReporter::MakeReportFileName), "libkavo_core.so"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(CCrashReporter::GetFaultLocation(c.address, module, sizeof module, section, offset)) << c.module;
    // The module is reported with its path, so the test looks for the file name within it.
    EXPECT_NE(std::string(module).find(c.module), std::string::npos) << module;
    EXPECT_GE(section, 1u);
  }
  // The outputs still hold the values of the last successful lookup, so the checks below show that
  // a failed one clears them.
  EXPECT_FALSE(CCrashReporter::GetFaultLocation(16, module, sizeof module, section, offset));
  EXPECT_EQ(section, 0u);
  EXPECT_EQ(offset, 0u);
  EXPECT_STREQ(module, "");
}

}  // namespace

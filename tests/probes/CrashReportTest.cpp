// Real crashes: kavoctl and forked children fault with the reporter
// installed; the reports they leave are read back and their fault
// locations resolved with readelf and addr2line.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <ctime>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/CCrashReporter.h"
#include "sys/AppPaths.h"
#include "tests/support/TestSupport.h"

namespace {

using kavo::test::ReadFile;
using kavo::test::RunCommand;

// The line is 55 characters long and is compared whole, so a change in the number of '=' signs
// fails each parsed report.
const std::string kSeparator = "//" + std::string(53, '=');

// Cuts the text at each CR LF. The checks are non-fatal, so the lines found are returned even when
// a bare LF or an unfinished last line has failed the test. Empty text passes and gives no lines.
std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0, end;
  while ((end = text.find("\r\n", start)) != std::string::npos) {
    std::string line = text.substr(start, end - start);
    EXPECT_EQ(line.find('\n'), std::string::npos) << "a line ending in a bare LF: " << line;
    lines.push_back(line);
    start = end + 2;
  }
  EXPECT_EQ(start, text.size()) << "text after the last CR LF";
  return lines;
}

// One code location as a report line shows it. section counts load segments from 1, with 0 for
// none, and offset is relative to that segment's start. frame stays 0 for the fault line, which
// has no such column.
struct Frame {
  uintptr_t pc = 0, frame = 0, offset = 0;
  unsigned section = 0;
  std::string module;
};

// code holds the text after "Exception code: ", such as "C0000005 ACCESS_VIOLATION". date keeps
// its raw bytes, which are not UTF-8.
struct Report {
  std::string date, code;
  Frame fault;
  uintptr_t rip = 0, rbp = 0;
  std::vector<Frame> stack;
};

// The first letter of the format selects the argument list: 'F' for the fault line with three
// numbers, anything else for a stack line with four. A new format must fit one of the two. %n is
// not counted in sscanf's result; it gives the place where the module path begins, so a path with
// blanks stays whole.
bool ParseFrame(const std::string& line, const char* format, Frame& f) {
  unsigned long pc = 0, frame = 0, offset = 0;
  int consumed = 0;
  bool ok = format[0] == 'F' ? std::sscanf(line.c_str(), format, &pc, &f.section, &offset, &consumed) == 3
                             : std::sscanf(line.c_str(), format, &pc, &frame, &f.section, &offset, &consumed) == 4;
  if (!ok) return false;
  f.pc = pc, f.frame = frame, f.offset = offset;
  f.module = line.substr(static_cast<size_t>(consumed));
  return true;
}

// Splits a report file into its reports, checking every line of the skeleton.
std::vector<Report> ParseReports(const std::string& text) {
  const std::vector<std::string> lines = CrLfLines(text);
  const std::regex hex16("[0-9A-F]{16}");
  std::vector<Report> reports;
  size_t i = 0;
  // Past the last line this gives a text that matches no expectation, so a report cut short fails
  // instead of reading beyond the vector.
  auto next = [&]() -> std::string { return i < lines.size() ? lines[i++] : std::string("<missing>"); };
  while (i < lines.size()) {
    Report r;
    EXPECT_EQ(next(), kSeparator);
    r.date = next();
    EXPECT_EQ(next(), kSeparator);
    std::string code = next();
    EXPECT_TRUE(std::regex_match(code, std::regex("Exception code: [0-9A-F]{8} .+"))) << code;
    // "Exception code: " is 16 characters long.
    r.code = code.substr(16);
    std::string fault = next();
    EXPECT_TRUE(std::regex_match(fault, std::regex("Fault address:  [0-9A-F]{16} [0-9A-F]{2}:[0-9A-F]{8,} .*")))
        << fault;
    ParseFrame(fault, "Fault address:  %lx %x:%lx %n", r.fault);
    EXPECT_EQ(next(), "");
    EXPECT_EQ(next(), "Registers:");
    for (const char* name : {"RAX", "RBX", "RCX", "RDX", "RSI", "RDI"}) {
      std::string reg = next();
      EXPECT_TRUE(std::regex_match(reg, std::regex(std::string(name) + ":[0-9A-F]{16}"))) << reg;
    }
    std::string cs = next();
    EXPECT_TRUE(std::regex_match(cs, std::regex("CS:RIP:[0-9A-F]{4}:[0-9A-F]{16}"))) << cs;
    // "CS:RIP:", four digits and a colon take 12 characters; the RIP digits follow.
    r.rip = std::stoul(cs.substr(12), nullptr, 16);
    std::string ss = next();
    EXPECT_TRUE(std::regex_match(ss, std::regex("SS:RSP:[0-9A-F]{4}:[0-9A-F]{16}  RBP:[0-9A-F]{16}"))) << ss;
    r.rbp = std::stoul(ss.substr(ss.size() - 16), nullptr, 16);
    std::string ds = next();
    EXPECT_TRUE(std::regex_match(ds, std::regex("DS:0000  ES:0000  FS:[0-9A-F]{4}  GS:[0-9A-F]{4}"))) << ds;
    std::string flags = next();
    EXPECT_TRUE(std::regex_match(flags, std::regex("Flags:[0-9A-F]{8}"))) << flags;
    EXPECT_EQ(next(), "");
    EXPECT_EQ(next(), "Call stack:");
    EXPECT_EQ(next(), "Address   Frame     Logical addr  Module");
    // The loop looks at lines[i] without taking it, so the empty line that ends the stack is still
    // there for the check below.
    while (i < lines.size() && !lines[i].empty()) {
      Frame f;
      EXPECT_TRUE(ParseFrame(lines[i], "%lx  %lx  %x:%lx %n", f)) << lines[i];
      r.stack.push_back(f);
      ++i;
    }
    EXPECT_FALSE(r.stack.empty());
    EXPECT_EQ(next(), "") << "the closing empty line";
    reports.push_back(r);
    // After a failed check the lines may no longer match the skeleton, and going on would only
    // pile up follow-up failures.
    if (::testing::Test::HasFailure()) break;
  }
  return reports;
}

// The function that holds a segment-relative code location, by the module's
// program headers and its debug information.
std::string FunctionAt(const Frame& f, uintptr_t back = 0) {
  // With -W each program header takes one line, and the third column of a LOAD line is its virtual
  // address. The order of these lines gives the segment numbers used in the report.
  std::istringstream loads(RunCommand("readelf -lW '" + f.module + "' | awk '$1 == \"LOAD\" { print $3 }'"));
  std::vector<uintptr_t> vaddrs;
  for (std::string v; loads >> v;) vaddrs.push_back(std::stoul(v, nullptr, 16));
  if (f.section == 0 || f.section > vaddrs.size()) return "<no segment " + std::to_string(f.section) + ">";
  char address[32];
  // Segment 2 at 0x1000 with offset 0x234 gives 0x1234. A return address points behind its call,
  // possibly already into the next function, so callers pass back = 1 for it; a fault address is
  // exact and needs 0.
  std::snprintf(address, sizeof address, "0x%lx", static_cast<unsigned long>(vaddrs[f.section - 1] + f.offset - back));
  std::string out = RunCommand("addr2line -f -C -e '" + f.module + "' " + address);
  // addr2line -f prints the function name first and the source position on the next line.
  return out.substr(0, out.find('\n'));
}

class CrashReport : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = kavo::test::MakeTempDir("crash"); }

  // Runs `kavoctl crash KIND` with its data folder in dir_ (or with the
  // given env(1) arguments); the exit status as the shell gives it (128 +
  // signal).
  int KavoctlCrash(const std::string& kind, const std::string& program = KAVOCTL_PATH,
                   const std::string& envArgs = "") {
    std::string env = envArgs.empty() ? "KAVO_HOME=" + dir_ : envArgs;
    // exec and env replace the subshell by the program, so a fatal signal ends the subshell itself
    // and $? shows 128 plus its number. atoi reads from the start of the output, so the program
    // must print nothing to stdout before it crashes.
    std::string out = RunCommand("(ulimit -c 0; exec env " + env + " '" + program + "' crash " + kind +
                                 ") 2>/dev/null; echo $?");
    return std::atoi(out.c_str());
  }

  // File names are appended directly, so the path must end in a slash.
  std::string dir_;
};

TEST_F(CrashReport, SegvReportLocatesTheFaultingFunctionAndItsCaller) {
  ASSERT_EQ(KavoctlCrash("segv"), 128 + SIGSEGV);
  std::vector<Report> reports = ParseReports(ReadFile(dir_ + "kavoctl.RPT"));
  ASSERT_EQ(reports.size(), 1u);
  const Report& r = reports[0];
  EXPECT_EQ(r.code, "C0000005 ACCESS_VIOLATION");
  EXPECT_EQ(r.fault.module, KAVOCTL_PATH);
  EXPECT_EQ(r.fault.pc, r.rip);
  EXPECT_NE(FunctionAt(r.fault).find("CrashSegv"), std::string::npos) << FunctionAt(r.fault);
  // The walk starts at the fault and climbs into the command that called it.
  ASSERT_GE(r.stack.size(), 2u);
  EXPECT_EQ(r.stack[0].pc, r.rip);
  EXPECT_EQ(r.stack[0].frame, r.rbp);
  EXPECT_EQ(r.stack[0].section, r.fault.section);
  EXPECT_EQ(r.stack[0].offset, r.fault.offset);
  EXPECT_NE(FunctionAt(r.stack[1], 1).find("Crash("), std::string::npos) << FunctionAt(r.stack[1], 1);
  // The stack grows downwards, so each caller's frame lies at a higher address.
  for (size_t i = 1; i < r.stack.size(); ++i) EXPECT_GT(r.stack[i].frame, r.stack[i - 1].frame);
}

TEST_F(CrashReport, FpeAndAbortAppendToTheSameFile) {
  ASSERT_EQ(KavoctlCrash("fpe"), 128 + SIGFPE);
  const std::string first = ReadFile(dir_ + "kavoctl.RPT");
  ASSERT_EQ(KavoctlCrash("abort"), 128 + SIGABRT);
  const std::string both = ReadFile(dir_ + "kavoctl.RPT");
  // The first report must still be there byte for byte, as the start of the longer file.
  EXPECT_EQ(both.substr(0, first.size()), first);
  std::vector<Report> reports = ParseReports(both);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].code, "C0000094 INT_DIVIDE_BY_ZERO");
  EXPECT_NE(FunctionAt(reports[0].fault).find("CrashFpe"), std::string::npos) << FunctionAt(reports[0].fault);
  // A signal without an exception code keeps its number and the system's text.
  EXPECT_EQ(reports[1].code, "00000006 Aborted");
  // abort raises its signal from inside the C library, so that is the module at fault, not
  // kavoctl.
  EXPECT_NE(reports[1].fault.module.find("libc"), std::string::npos) << reports[1].fault.module;
}

TEST_F(CrashReport, TheDateLineIsLocalTimeInGbk) {
  time_t before = time(nullptr);
  ASSERT_EQ(KavoctlCrash("segv"), 128 + SIGSEGV);
  time_t after = time(nullptr);
  std::vector<Report> reports = ParseReports(ReadFile(dir_ + "kavoctl.RPT"));
  ASSERT_EQ(reports.size(), 1u);
  tm t{};
  ASSERT_EQ(std::sscanf(reports[0].date.c_str(), "%4d\xC4\xEA%2d\xD4\xC2%2d\xC8\xD5 %2d:%2d:%2d", &t.tm_year, &t.tm_mon,
                        &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec),
            6)
      << reports[0].date;
  // sscanf also accepts other padding, such as "03" for " 3". Printing the numbers again and
  // comparing the whole line catches that.
  char again[64];
  std::snprintf(again, sizeof again, "%4d\xC4\xEA%2d\xD4\xC2%2d\xC8\xD5 %2d:%2d:%2d", t.tm_year, t.tm_mon, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  EXPECT_EQ(reports[0].date, again);
  // tm counts years from 1900 and months from 0, so March 2026 becomes 126 and 2. With tm_isdst at
  // -1 mktime finds out itself whether summer time applies.
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  t.tm_isdst = -1;
  time_t when = mktime(&t);
  EXPECT_GE(when, before - 1);
  EXPECT_LE(when, after + 1);
}

TEST_F(CrashReport, WithoutKavoHomeTheReportLiesBesideTheProgramNeverInIt) {
  // The copy has no extension, so there is none to replace and the report name has to come from
  // appending one.
  const std::string program = dir_ + "Kavo";
  ASSERT_EQ(RunCommand(std::string("cp '") + KAVOCTL_PATH + "' '" + program + "' && echo ok"), "ok\n");
  const std::string image = ReadFile(program);
  ASSERT_EQ(KavoctlCrash("segv", program, "-u KAVO_HOME"), 128 + SIGSEGV);
  std::vector<Report> reports = ParseReports(ReadFile(dir_ + "Kavo.RPT"));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].fault.module, program);
  // A plain comparison keeps a failure from printing both binaries.
  EXPECT_TRUE(ReadFile(program) == image) << "the program file changed";
}

TEST_F(CrashReport, AnUnopenableReportFileStillEndsTheProcess) {
  ASSERT_EQ(KavoctlCrash("segv", KAVOCTL_PATH, "KAVO_HOME=" + dir_ + "missing/folder"), 128 + SIGSEGV);
  // A count of 0 also shows that the missing folder was not created.
  EXPECT_EQ(RunCommand("find '" + dir_ + "' -mindepth 1 | wc -l"), "0\n");
}

// Runs `body` in a forked child that cannot dump core; its wait status.
int InChild(const std::function<void()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    body();
    // _exit keeps the child from running the parent's exit handlers and flushing its copied
    // buffers. A body that returns gives a normal exit, which the callers' WIFSIGNALED checks
    // reject.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// The volatile array makes each call use at least 1 KiB of stack, and the addition after the call
// prevents a tail call that could become a loop. The INT_MAX exit would need about 2 TiB of stack,
// so it only gives the recursion a formal end.
[[gnu::noinline]] int Recurse(int depth) {
  volatile char frame[1024];
  frame[depth % sizeof frame] = 1;
  if (depth == INT_MAX) return 0;
  return Recurse(depth + 1) + frame[0];
}

std::string ThisReportFile() {
  std::string name = CCrashReporter::MakeReportFileName(kavo::ExecutablePath());
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
  return kavo::DataDir() + name.substr(name.rfind('/') + 1);
}

TEST(CrashReporterInProcess, AStackOverflowIsReportedFromTheAlternateStack) {
  // Reports are appended, so one left by an earlier run would spoil the count below.
  std::remove(ThisReportFile().c_str());
  int status = InChild([] {
    // Static storage keeps the reporter off the stack that the recursion uses up.
    static CCrashReporter reporter;
    Recurse(0);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  std::vector<Report> reports = ParseReports(ReadFile(ThisReportFile()));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].code, "C00000FD STACK_OVERFLOW");
  EXPECT_GT(reports[0].stack.size(), 100u);
}

TEST(CrashReporterInProcess, ASentSignalShowsItsNumberAndText) {
  std::remove(ThisReportFile().c_str());
  int status = InChild([] {
    static CCrashReporter reporter;
    // raise sends the signal without a fault behind it, so the report shows the plain signal
    // number.
    raise(SIGBUS);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGBUS);
  std::vector<Report> reports = ParseReports(ReadFile(ThisReportFile()));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].code, "00000007 Bus error");
}

TEST(CrashReporterInProcess, TheDestructorPutsThePreviousHandlerBack) {
  struct sigaction before {
  }, during{}, after{};
  // A null new action only reads the current one.
  sigaction(SIGSEGV, nullptr, &before);
  {
    CCrashReporter reporter;
    sigaction(SIGSEGV, nullptr, &during);
    EXPECT_TRUE(during.sa_flags & SA_ONSTACK);
    EXPECT_EQ(during.sa_sigaction, &CCrashReporter::OnUnhandledException);
  }
  sigaction(SIGSEGV, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace

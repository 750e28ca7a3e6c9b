// Commands over the network probes and the crash report.
#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/CCrashReporter.h"
#include "core/NetProbe.h"
#include "sys/NetScope.h"
#include "sys/TextCodec.h"
#include "tools/kavoctl/CommandRegistry.h"

namespace kavoctl {
namespace {

// Exit codes: 2 for text that is not a full dotted address (inet_pton turns down "10.1"), 3 for a
// probe that returned -1, otherwise the probe's own result.
int Ping(const std::string& text) {
  in_addr addr{};
  if (inet_pton(AF_INET, text.c_str(), &addr) != 1) {
    std::fprintf(stderr, "kavoctl: not a dotted IPv4 address: %s\n", text.c_str());
    return 2;
  }
  const bool allowed = kavo::NetScopeAllows(addr.s_addr);
  // The notice does not end the command. The probe call below still runs and its result is
  // printed; allowed then keeps the errno message from adding a second explanation.
  if (!allowed) {
    std::fprintf(stderr, "kavoctl: %s lies outside the network scope (KAVO_NET_SCOPE=loopback)\n", text.c_str());
  }
  int result = PintTest(addr.s_addr);
  // Copied at once, because the printf below may change errno before the message is built.
  int error = errno;
  std::printf("%d\n", result);
  if (result == -1 && allowed) {
    std::fprintf(stderr, "kavoctl: probe failed: %s%s\n", std::strerror(error),
                 error == EPERM || error == EACCES ? " (a raw ICMP socket needs CAP_NET_RAW)" : "");
  }
  return result == -1 ? 3 : result;
}

// A count of zero or less prints nothing, so a list call's result can be passed in directly.
void PrintSlots(const IpSlot* addresses, int count) {
  for (int i = 0; i < count; ++i) std::printf("%s\n", addresses[i]);
}

int FreeIps(const std::string& text) {
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  // Text after the digits leaves end on a non-zero character, so "12x" is refused; empty text
  // parses as 0 and fails the lower bound.
  if (*end || n < 1 || n > 253) {
    std::fprintf(stderr, "kavoctl: the count must be 1 to 253\n");
    return 2;
  }
  std::unique_ptr<IpSlot[]> addresses(new IpSlot[n]);
  // The array has n slots, but only as many as GetFreeIpList reports are printed.
  PrintSlots(addresses.get(), GetFreeIpList(addresses.get(), static_cast<int>(n)));
  return 0;
}

// Against the given addresses, or the computer's own when none are given.
int InSubnet(const std::vector<std::string>& args) {
  IpSlot local[32] = {};
  int count = 0;
  if (args.size() > 2) {
    // args[0] is the operation and args[1] the address under test, so local addresses start at
    // index 2. Those beyond the 32 slots are ignored.
    for (size_t i = 2; i < args.size() && count < 32; ++i) kavo::CopyField(local[count++], args[i]);
  } else {
    count = GetLocalIpList(local, 32);
  }
  BOOL inside = IsInLocalSubnet(args[1].c_str(), local, count);
  std::printf("%s\n", inside ? "TRUE" : "FALSE");
  // The exit code repeats the printed answer, so a script can branch on it.
  return inside ? 0 : 1;
}

int HostFromUrl(const std::string& url) {
  char host[32] = "";
  if (GetHostFromUrl(url.c_str(), host, sizeof host) != 0) {
    std::fprintf(stderr, "kavoctl: no address given\n");
    return 1;
  }
  std::printf("%s\n", host);
  return 0;
}

// The argument count is part of each match: "ping" without an address falls through to the usage
// text.
int Probe(const std::vector<std::string>& args) {
  const std::string op = args.empty() ? "" : args[0];
  if (op == "ping" && args.size() == 2) return Ping(args[1]);
  if (op == "local-ips" && args.size() == 1) {
    IpSlot addresses[32];
    PrintSlots(addresses, GetLocalIpList(addresses, 32));
    return 0;
  }
  if (op == "free-ips" && args.size() == 2) return FreeIps(args[1]);
  if (op == "in-subnet" && args.size() >= 2) return InSubnet(args);
  if (op == "host-from-url" && args.size() == 2) return HostFromUrl(args[1]);
  return Usage("probe");
}

// Each fault sits in a function of its own, so the report's fault location
// names it. Every operand is volatile: the compiler may neither drop the
// faulting access nor replace the division.
[[gnu::noinline]] void CrashSegv() {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

[[gnu::noinline]] int CrashFpe() {
  volatile int one = 1, zero = 0;
  return one / zero;
}

[[gnu::noinline]] void CrashAbort() { std::abort(); }

int Crash(const std::vector<std::string>& args) {
  const std::string kind = args.size() == 1 ? args[0] : "";
  if (kind != "segv" && kind != "fpe" && kind != "abort") return Usage("crash");
  // Built only after the kind has been checked, so a mistyped kind prints the usage without
  // installing anything. Being static, it outlives this call.
  static CCrashReporter reporter;
  std::fprintf(stderr, "kavoctl: the crash report goes to %s\n", CCrashReporter::ReportFileName());
  // The fault ends the process without a normal exit, so the path is pushed out first.
  std::fflush(stderr);
  if (kind == "segv") CrashSegv();
  if (kind == "fpe") return CrashFpe();
  CrashAbort();
  return 0;
}

CommandRegistration probe("probe",
                          "ping ADDR | local-ips | free-ips N | in-subnet ADDR [LOCAL-ADDR...] | host-from-url URL",
                          Probe);
CommandRegistration crash("crash", "segv|fpe|abort  (installs the crash reporter, then faults)", Crash);

}  // namespace
}  // namespace kavoctl

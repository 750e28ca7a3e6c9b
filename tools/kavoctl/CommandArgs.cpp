/*
 * Turns command-line text into checked values for kavoctl's commands. A failed check prints its
 * own message and returns false, so the caller only has to choose an exit code. UrlInScope parses
 * out the host and leaves the decision to AddressInScope.
 */
#include "tools/kavoctl/CommandArgs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "sdk/vistel/HttpUrl.h"
#include "sys/NetScope.h"
#include "tools/kavoctl/CommandRegistry.h"

namespace kavoctl {

std::string PasswordArg(const std::string& arg) {
  if (arg != "-") return arg;
  if (const char* env = std::getenv("KAVOCTL_PASSWORD")) return env;
  static std::string fromInput;
  static bool read = false;
  // Standard input is read once per process; later calls return the same line. A variable that is
  // set but empty still wins and gives an empty password.
  if (!read) {
    read = true;
    char line[1024];
    if (std::fgets(line, sizeof line, stdin)) fromInput = line;
    while (!fromInput.empty() && (fromInput.back() == '\n' || fromInput.back() == '\r')) fromInput.pop_back();
  }
  return fromInput;
}

bool AddressInScope(const std::string& address) {
  if (kavo::NetScopeAllows(address)) return true;
  std::fprintf(stderr, "kavoctl: %s lies outside the network scope (KAVO_NET_SCOPE=loopback)\n", address.c_str());
  return false;
}

bool UrlInScope(const std::string& url) {
  vistel::HttpUrl parsed;
  if (!vistel::ParseHttpUrl(url, parsed)) {
    std::fprintf(stderr, "kavoctl: not an http:// address without credentials: %s\n", url.c_str());
    return false;
  }
  return AddressInScope(parsed.host);
}

bool ParseNumber(const std::string& text, long lo, long hi, const char* what, long& out) {
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(text.c_str(), &end, 10);
  // strtol stops at the first non-digit, so "12x" fails on *end; errno catches overflow. out is
  // left untouched on failure.
  if (text.empty() || *end || errno || n < lo || n > hi) {
    std::fprintf(stderr, "kavoctl: the %s must be a number from %ld to %ld\n", what, lo, hi);
    return false;
  }
  out = n;
  return true;
}

void PrintLine(const std::string& gbk) {
  PrintGbk(gbk);
  std::fflush(stdout);
}

}  // namespace kavoctl

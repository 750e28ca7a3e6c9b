#pragma once
// Argument checks shared by the commands that reach other machines.
#include <cstring>
#include <string>

namespace kavoctl {

// True when the dotted address lies inside KAVO_NET_SCOPE; otherwise says
// so on standard error. Host names count as outside a loopback scope.
bool AddressInScope(const std::string& address);
// The same for the host of an http:// address; false (with a message) for
// an address that cannot be parsed.
bool UrlInScope(const std::string& url);
// A decimal number within [lo, hi]; false (with a message naming `what`) otherwise.
bool ParseNumber(const std::string& text, long lo, long hi, const char* what, long& out);
// A password argument: "-" stands for the value of KAVOCTL_PASSWORD when it
// is set, else for the first line of standard input, so a password need not
// stand on the command line (where every user sees it in the process list).
// Any other text is the password itself.
std::string PasswordArg(const std::string& arg);
// Writes GBK text as a UTF-8 line and flushes, for output read while the command runs.
void PrintLine(const std::string& gbk);
// A text field of a fixed block, up to its terminator or its end.
template <size_t N>
std::string FieldText(const char (&text)[N]) {
  return std::string(text, strnlen(text, N));
}

}  // namespace kavoctl

/*
 * Turns a caller's url, login and transport choice into a PullTarget. MakePullTarget first strips
 * the option lines from the end of the url, then picks a builder by scheme; for rtsp it assembles
 * the url itself and runs once more on the fallback url. The builders fill the target while they
 * parse and check it last, so after a false result it may be half written.
 */
#include "PullUrl.h"

#include <cctype>
#include <cstring>

namespace kavo {

std::string PercentEncode(const std::string& text) {
  std::string out;
  AppendPercentEncoded(out, text);
  return out;
}

void AppendPercentEncoded(std::string& out, std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  // The unsigned byte keeps values from 0x80 up valid for isalnum and as a table index. A space,
  // 0x20, gives hex[2] and hex[0], so it comes out as %20.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
}

std::string UrlWithoutUserInfo(std::string_view url) {
  const size_t sep = url.find("://");
  if (sep == std::string_view::npos) return std::string(url);
  const size_t hostEnd = url.find_first_of("/?#", sep + 3);
  // The last '@' ahead of the path ends the user info, so a bare '@' in a password goes with it:
  // after the scheme, u:p@x@cam/1 becomes cam/1. An '@' in the path or query lies behind hostEnd
  // and is left alone.
  const size_t at = url.substr(0, hostEnd).rfind('@');
  if (at == std::string_view::npos || at < sep) return std::string(url);
  return std::string(url.substr(0, sep + 3)) + std::string(url.substr(at + 1));
}

bool SplitLoginOnly(std::string& url) {
  static const std::string suffix = "\r\nonlylogin=true";
  // This line has to be the very end of the url, so with both lines present it must come off
  // before SplitFallback, which takes all that follows its marker as the fallback url.
  if (url.size() < suffix.size() || url.compare(url.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  url.erase(url.size() - suffix.size());
  return true;
}

const char kFallbackLine[] = "\r\nfallback=";

std::string SplitFallback(std::string& url) {
  const size_t at = url.rfind(kFallbackLine);
  if (at == std::string::npos) return std::string();
  std::string fallback = url.substr(at + std::strlen(kFallbackLine));
  url.erase(at);
  return fallback;
}

namespace {

bool Printable(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// A stream name: at most 64 bytes of letters, digits, '-' and '_'.
bool UsableStreamName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '-' && c != '_') return false;
  return true;
}

bool MakeVekTarget(const std::string& rest, const std::string& user, std::string_view pwd, PullTarget& out) {
  size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  // The last colon splits off the port, so colons inside a bracketed IPv6 host stay with the host.
  size_t colon = authority.rfind(':');
  if (slash == std::string::npos || colon == std::string::npos || colon == 0) return false;
  out.host = authority.substr(0, colon);
  std::string portText = authority.substr(colon + 1);
  // Five digits at most keep stoi from throwing; 99999 still gets through here and fails the range
  // check at the end.
  if (portText.empty() || portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
    return false;
  out.port = std::stoi(portText);
  out.streamName = rest.substr(slash + 1);
  out.kind = PullTarget::kVek;
  out.transport = "tcp";
  out.user = user;
  out.pwd = pwd;
  return out.port > 0 && out.port < 65536 && UsableStreamName(out.streamName) &&
         out.host.find('@') == std::string::npos;
}

// devid@rendezvous/path#relays, where a recorder channel follows the relay
// list as "-N" (the list's items end in ":port", so a number after the last
// '-' is the channel).
bool MakeP2pTarget(const std::string& rest, const std::string& user, std::string_view pwd, PullTarget& out) {
  size_t at = rest.find('@');
  size_t slash = rest.find('/', at == std::string::npos ? 0 : at);
  if (at == std::string::npos || at == 0 || slash == std::string::npos) return false;
  out.devId = rest.substr(0, at);
  out.host = rest.substr(at + 1, slash - at - 1);
  std::string path = rest.substr(slash + 1);
  size_t hash = path.find('#');
  std::string relays = hash == std::string::npos ? "" : path.substr(hash + 1);
  path = path.substr(0, hash);
  // "-N" after the list is a channel; a '-' inside a relay's host name is not.
  size_t dash = relays.rfind('-');
  std::string channel;
  if (dash != std::string::npos) {
    std::string tail = relays.substr(dash + 1);
    // With path mpeg4 and relays a:70;b:70-2 the tail is 2, the list becomes a:70;b:70 and the
    // stream name mpeg4-2. A list ending in my-relay:70 has the tail relay:70, which is not all
    // digits, and stays whole.
    if (!tail.empty() && tail.size() <= 3 && tail.find_first_not_of("0123456789") == std::string::npos) {
      channel = tail;
      relays.erase(dash);
    }
  }
  out.relays = relays;
  out.streamName = channel.empty() ? path : path + "-" + channel;
  out.kind = PullTarget::kP2p;
  out.transport = "tcp";
  out.user = user;
  out.pwd = pwd;
  return !out.host.empty() && Printable(out.devId) && out.devId.size() <= 64 && Printable(out.relays) &&
         UsableStreamName(out.streamName);
}

}  // namespace

bool MakeSerialTarget(const std::string& serial, int port, const std::string& name, const std::string& user,
                      std::string_view pwd, PullTarget& out) {
  out = PullTarget{};
  out.kind = PullTarget::kSerial;
  out.host = serial;
  out.port = port;
  out.streamName = name;
  out.transport = "tcp";
  out.user = user;
  out.pwd = pwd;
  return !serial.empty() && serial.size() <= 64 && Printable(serial) && port >= 0 && port < 65536 && name.size() <= 9 &&
         UsableStreamName(name);
}

bool MakePullTarget(const std::string& urlIn, const std::string& user, std::string_view pwd, long transport,
                    PullTarget& out) {
  std::string url = urlIn;
  out = PullTarget{};
  out.loginOnly = SplitLoginOnly(url);
  const std::string fallback = SplitFallback(url);
  size_t sep = url.find("://");
  if (sep == std::string::npos) return false;
  std::string scheme = url.substr(0, sep);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string rest = url.substr(sep + 3);
  if (scheme == "vek") return MakeVekTarget(rest, user, pwd, out);
  if (scheme == "p2p") return MakeP2pTarget(rest, user, pwd, out);
  if (scheme == "rtsp") {
    out.transport = transport == 0 ? "udp" : "tcp";
  } else {
    return false;
  }
  size_t hostEnd = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, hostEnd);
  if (authority.empty() || authority.back() == '@') return false;
  bool hasUserInfo = authority.find('@') != std::string::npos;
  // Built in place with room to spare and wiped after, so no copy of the
  // password is left behind in freed memory.
  std::string full;
  // The longest result is 7 bytes of scheme, three per credential byte, ':' and '@', and rest: one
  // less than reserved, so this string never reallocates while it grows.
  full.reserve(8 + 3 * (user.size() + pwd.size()) + 2 + rest.size());
  full += "rtsp://";
  // An rtsp target carries its login in url alone; out.user and out.pwd stay empty.
  if (!hasUserInfo && !user.empty()) {
    AppendPercentEncoded(full, user);
    if (!pwd.empty()) {
      full += ':';
      AppendPercentEncoded(full, pwd);
    }
    full += '@';
  }
  full += rest;
  out.url.assign(full);
  WipeString(full);
  WipeString(url);
  // A fallback holding a line break is dropped, so the inner call finds no fallback of its own and
  // the recursion ends after one level. One that fails or is not rtsp leaves fallbackUrl empty
  // without failing the main url.
  PullTarget main;
  if (!fallback.empty() && fallback.find('\n') == std::string::npos &&
      MakePullTarget(fallback, user, pwd, transport, main) && main.kind == PullTarget::kRtsp)
    out.fallbackUrl = std::move(main.url);
  return true;
}

}  // namespace kavo

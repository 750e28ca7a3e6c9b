#include "PullUrl.h"

#include <cctype>

namespace kavo {

std::string PercentEncode(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool SplitLoginOnly(std::string& url) {
  static const std::string suffix = "\r\nonlylogin=true";
  if (url.size() < suffix.size() || url.compare(url.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  url.erase(url.size() - suffix.size());
  return true;
}

bool MakePullTarget(const std::string& urlIn, const std::string& user, const std::string& pwd, long transport,
                    PullTarget& out) {
  std::string url = urlIn;
  out = PullTarget{};
  out.loginOnly = SplitLoginOnly(url);
  size_t sep = url.find("://");
  if (sep == std::string::npos) return false;
  std::string scheme = url.substr(0, sep);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string rest = url.substr(sep + 3);
  if (scheme == "rtsp") {
    out.transport = transport == 0 ? "udp" : "tcp";
  } else if (scheme == "vek") {
    out.transport = "tcp";
  } else {
    return false;
  }
  size_t hostEnd = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, hostEnd);
  if (authority.empty() || authority.back() == '@') return false;
  bool hasUserInfo = authority.find('@') != std::string::npos;
  std::string userInfo;
  if (!hasUserInfo && !user.empty()) {
    userInfo = PercentEncode(user);
    if (!pwd.empty()) userInfo += ":" + PercentEncode(pwd);
    userInfo += "@";
  }
  out.url = "rtsp://" + userInfo + rest;
  return true;
}

}  // namespace kavo

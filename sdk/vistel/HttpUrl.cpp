/*
 * Splits http and https addresses into their parts, joins them again, and checks IPv4 literals
 * with an optional port. ParseHttpUrl fills a local HttpUrl and hands it over at the end, so a
 * refused address leaves the caller's object unchanged. ReplaceUrlHost parses, swaps the host and
 * formats, so a default port written out in the input is gone from the result.
 */
#include "HttpUrl.h"

#include <arpa/inet.h>

#include <cctype>

namespace vistel {

bool ParseHttpUrl(std::string_view text, HttpUrl& out) {
  HttpUrl url;
  size_t sep = text.find("://");
  if (sep == std::string_view::npos) return false;
  for (char c : text.substr(0, sep))
    url.scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (url.scheme == "http") url.port = 80;
  else if (url.scheme == "https") url.port = 443;
  else return false;
  std::string_view rest = text.substr(sep + 3);
  size_t slash = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, slash);
  url.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (url.path[0] == '?') url.path.insert(0, "/");
  if (authority.find('@') != std::string_view::npos || authority.empty()) return false;
  std::string_view portText;
  // Brackets are handled first because an IPv6 host contains colons itself: "[::1]:8080" gives the
  // host "::1" and the port text "8080".
  if (authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    url.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return false;
      portText = after.substr(1);
    }
  } else {
    size_t colon = authority.rfind(':');
    url.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
  }
  if (url.host.empty()) return false;
  for (char c : url.host)
    if (std::isspace(static_cast<unsigned char>(c)) || c == '/') return false;
  if (!portText.empty()) {
    if (portText.size() > 5) return false;
    int port = 0;
    for (char c : portText) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      port = port * 10 + (c - '0');
    }
    if (port <= 0 || port > 65535) return false;
    url.port = port;
  }
  // A blank or line break in the path would split a request line built from it.
  for (char c : url.path)
    if (static_cast<unsigned char>(c) <= ' ') return false;
  out = std::move(url);
  return true;
}

std::string HostHeader(const HttpUrl& url) {
  std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
  int defaultPort = url.scheme == "https" ? 443 : 80;
  if (url.port != defaultPort) host += ":" + std::to_string(url.port);
  return host;
}

std::string FormatHttpUrl(const HttpUrl& url) { return url.scheme + "://" + HostHeader(url) + url.path; }

std::string ReplaceUrlHost(const std::string& text, const std::string& host) {
  HttpUrl url;
  if (host.empty() || !ParseHttpUrl(text, url)) return text;
  url.host = host;
  return FormatHttpUrl(url);
}

bool IsIpv4Literal(std::string_view host) {
  if (host.empty() || host.size() > 15) return false;
  // inet_pton stops at a NUL, so the whole view is checked for digits and dots first.
  for (char c : host)
    if (c != '.' && !std::isdigit(static_cast<unsigned char>(c))) return false;
  in_addr a{};
  return inet_pton(AF_INET, std::string(host).c_str(), &a) == 1;
}

bool SplitIpv4Port(std::string_view text, std::string& ip, int& port) {
  const size_t colon = text.find(':');
  const std::string_view host = text.substr(0, colon);
  if (!IsIpv4Literal(host)) return false;
  int value = 0;
  if (colon != std::string_view::npos) {
    const std::string_view digits = text.substr(colon + 1);
    // Five digits cannot overflow an int. A colon with nothing after it is refused, while no colon
    // at all gives port 0.
    if (digits.empty() || digits.size() > 5) return false;
    for (char c : digits) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return false;
  }
  ip = std::string(host);
  port = value;
  return true;
}

}  // namespace vistel

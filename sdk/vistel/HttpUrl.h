#pragma once
// The http:// addresses of ONVIF services (XAddrs).
#include <string>
#include <string_view>

namespace vistel {

struct HttpUrl {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // without brackets for IPv6
  int port = 0;
  std::string path;  // from the first '/', "/" when absent; query kept
};

// Accepts http and https addresses with an optional port. Addresses with
// user information are refused: credentials never travel in a URL.
bool ParseHttpUrl(std::string_view text, HttpUrl& out);
std::string FormatHttpUrl(const HttpUrl& url);
// The Host header value: the host, bracketed for IPv6, with a non-default port.
std::string HostHeader(const HttpUrl& url);
// The address with its host replaced, scheme, port and path kept. Devices
// often report service addresses with an internal host; the client keeps
// using the host it reached the device at. Unparsable addresses come back
// unchanged.
std::string ReplaceUrlHost(const std::string& url, const std::string& host);
// True for a dotted IPv4 literal such as "127.0.0.5".
bool IsIpv4Literal(std::string_view host);
// An address as an operator types it: "127.0.0.5" (port 0) or
// "127.0.0.5:8080" (a port of 1..65535). False for anything else.
bool SplitIpv4Port(std::string_view text, std::string& ip, int& port);

}  // namespace vistel

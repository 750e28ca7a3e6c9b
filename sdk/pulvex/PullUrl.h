#pragma once
// Pure helpers that turn what a caller passes to AddStream into what the
// RTSP client opens. Kept apart from the worker so they are tested as whole
// strings.
#include <string>

namespace kavo {

struct PullTarget {
  std::string url;        // what FFmpeg opens, credentials percent-encoded in it
  std::string transport;  // "tcp" or "udp"
  bool loginOnly = false; // hold the login, pull no media
};

// Percent-encodes every byte outside RFC 3986's unreserved set.
std::string PercentEncode(const std::string& text);

// Removes a trailing login-only line ("\r\nonlylogin=true"); true when found.
bool SplitLoginOnly(std::string& url);

// Builds the target for rtsp:// and vek:// urls (vek is served as RTSP over
// TCP until the device protocol has its own client). transport: 0 UDP,
// otherwise TCP. An url that already has user info keeps it. False for
// schemes the control cannot open and for urls without a host.
bool MakePullTarget(const std::string& url, const std::string& user, const std::string& pwd, long transport,
                    PullTarget& out);

}  // namespace kavo

#pragma once
// Pure helpers that turn what a caller passes to AddStream into what the
// RTSP client opens. Kept apart from the worker so they are tested as whole
// strings.
#include <string>
#include <string_view>

#include "core/SecretMemory.h"

namespace kavo {

struct PullTarget {
  // kRtsp: FFmpeg opens url. The others speak the device protocol
  // (CVekStream): kVek to host:port, kSerial to the address a registry gives
  // for serial, kP2p to the device a cloud rendezvous gives for devId (or
  // through one of its relays).
  enum Kind { kRtsp, kVek, kSerial, kP2p };
  Kind kind = kRtsp;
  SecretString url;  // what FFmpeg opens, credentials percent-encoded in it
  // kRtsp: what to open in its place when the server does not know url's
  // path (a camera with one stream asked for its sub stream); may be empty.
  SecretString fallbackUrl;
  std::string transport;   // "tcp" or "udp"
  bool loginOnly = false;  // hold the login, pull no media
  // Device protocol targets.
  std::string host;        // kVek: address; kSerial: the serial; kP2p: the rendezvous "host:port"
  int port = 0;            // kVek, kSerial: the device's video port
  std::string devId;       // kP2p
  std::string relays;      // kP2p: relay "host:port" list, ',' or ';' between
  std::string streamName;  // "mpeg4", "mpeg4cif", "h264-D1", with "-N" for a recorder channel
  std::string user;
  SecretString pwd;  // kept for reconnecting, out of core dumps
};

// Percent-encodes every byte outside RFC 3986's unreserved set.
std::string PercentEncode(const std::string& text);
void AppendPercentEncoded(std::string& out, std::string_view text);

// The url without the user info before its host, for logs.
std::string UrlWithoutUserInfo(std::string_view url);

// Removes a trailing login-only line ("\r\nonlylogin=true"); true when found.
bool SplitLoginOnly(std::string& url);

// The line a caller appends to an rtsp:// url to name the stream to open
// when the server does not know the url's path ("\r\nfallback=<url>").
extern const char kFallbackLine[];
// Removes a trailing fallback line; the url it names, or empty.
std::string SplitFallback(std::string& url);

// Builds the target for rtsp://, vek://host:port/name and
// p2p://devid@rendezvous/path#relays[-channel] urls. transport (RTSP only):
// 0 UDP, otherwise TCP. An RTSP url that already has user info keeps it.
// False for schemes the control cannot open and for urls without a host.
bool MakePullTarget(const std::string& url, const std::string& user, std::string_view pwd, long transport,
                    PullTarget& out);

// The target of a stream by serial number: name at most 9 characters.
bool MakeSerialTarget(const std::string& serial, int port, const std::string& name, const std::string& user,
                      std::string_view pwd, PullTarget& out);

}  // namespace kavo

#pragma once
// The blocking HTTP/1.1 and HTTPS client of the ONVIF exchanges, on libcurl:
// one request per connection, bounded in time and size, stoppable from
// another thread. Proxies from the environment are never used, redirects
// are never followed, and only http and https are spoken.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "HttpMessage.h"
#include "HttpUrl.h"

namespace vistel {

struct HttpLimits {
  int connectMs = 3000;       // to establish the connection (TLS included)
  int totalMs = 8000;         // for the whole exchange
  size_t maxBytes = 1 << 20;  // of the whole response, head and body
};

struct HttpRequest {
  std::string method = "POST";
  std::vector<std::pair<std::string, std::string>> headers;  // besides Host and Content-Length
  std::string body;
};

// Sends the request to the URL's host and port and reads one response.
// An https server's certificate is trusted the way SSH trusts host keys:
// its public key is pinned at the first contact (TlsPins.h) and must match
// from then on; the request only ever goes out over a pinned connection.
// cancelFd (or -1): the exchange ends with kOvfCancelled as soon as it
// becomes readable, and so it does once the program's stop is raised
// (sys/PeerStop.h). Results: kOvfOk, kOvfBadArgs (unusable address),
// kOvfConnect (refused, unreachable, timed out, closed before an answer,
// a TLS failure or a changed certificate), kOvfParse (malformed or
// oversized answer), kOvfCancelled.
int HttpExchange(const HttpUrl& url, const HttpRequest& request, const HttpLimits& limits, int cancelFd,
                 HttpMessage& response);

}  // namespace vistel

#pragma once
// A small blocking HTTP/1.1 client on POSIX sockets: one request per
// connection, bounded in time and size, stoppable from another thread.
#include <cstddef>
#include <string>

#include "HttpMessage.h"
#include "HttpUrl.h"

namespace vistel {

struct HttpLimits {
  int connectMs = 3000;       // to establish the connection
  int totalMs = 8000;         // for the whole exchange
  size_t maxBytes = 1 << 20;  // of the whole response
};

// Sends the request text to the URL's host and port and reads one response.
// cancelFd (or -1): the exchange ends with kOvfCancelled as soon as it
// becomes readable. Results: kOvfOk, kOvfBadArgs (unusable address, https),
// kOvfConnect (refused, unreachable, timed out, closed before an answer),
// kOvfParse (malformed or oversized answer), kOvfCancelled.
int HttpExchange(const HttpUrl& url, const std::string& request, const HttpLimits& limits, int cancelFd,
                 HttpMessage& response);

}  // namespace vistel

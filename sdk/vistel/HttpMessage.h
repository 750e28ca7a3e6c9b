#pragma once
// HTTP/1.1 messages and an incremental parser for both directions: the
// client reads responses with it, the simulated camera reads requests.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vistel {

struct HttpMessage {
  std::string method, target;  // requests
  int status = 0;              // responses
  std::string reason;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (case-insensitive), empty when absent.
  std::string Header(std::string_view name) const;
};

// "POST /onvif/device_service HTTP/1.1\r\nHost: ...\r\n...\r\n\r\nbody", with
// Content-Length computed; headers in the order given.
std::string BuildHttpRequest(const std::string& method, const std::string& target, const std::string& host,
                             const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body);
std::string BuildHttpResponse(int status, const std::string& reason,
                              const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body);

class HttpParser {
 public:
  enum Kind { kRequest, kResponse };
  enum State { kNeedMore, kDone, kError };

  HttpParser(Kind kind, size_t maxBytes);
  // Feeds received bytes; kDone once one whole message is read (interim
  // 1xx responses are skipped).
  State Feed(const char* data, size_t len);
  // The peer closed: completes a response that runs to the end of the stream.
  State Finish();
  HttpMessage& Message() { return msg_; }
  State state() const { return state_; }

 private:
  State ParseHead();
  State ParseBody();
  State ParseChunks();
  State Fail() { return state_ = kError; }

  Kind kind_;
  size_t maxBytes_;
  size_t received_ = 0;
  std::string buf_;
  bool headDone_ = false;
  enum BodyMode { kNone, kLength, kChunked, kToClose } mode_ = kNone;
  size_t bodyLength_ = 0;
  size_t pos_ = 0;  // first unparsed byte of buf_ after the head
  size_t chunkLeft_ = 0;
  bool inChunk_ = false, trailers_ = false;
  State state_ = kNeedMore;
  HttpMessage msg_;
};

}  // namespace vistel

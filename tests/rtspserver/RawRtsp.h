#pragma once
// A bare RTSP/1.0 request over a loopback TCP connection, for checking what
// the test server answers byte by byte, without any client library's
// choices in between.
#include <string>

namespace kavo::test {

class RawRtsp {
 public:
  explicit RawRtsp(int port);
  ~RawRtsp();
  RawRtsp(const RawRtsp&) = delete;
  RawRtsp& operator=(const RawRtsp&) = delete;

  bool Connected() const { return m_fd >= 0; }
  // Sends "<method> <url> RTSP/1.0" with a CSeq and `headers` (each ending
  // in CRLF) and returns the response's status line and headers; empty when
  // none came within a few seconds. A body (Content-Length) goes to *body.
  std::string Request(const std::string& method, const std::string& url, const std::string& headers = "",
                      std::string* body = nullptr);

 private:
  bool ReadMore();
  int m_fd = -1;
  int m_cseq = 0;
  std::string m_buffer;
};

// The status code of a response ("RTSP/1.0 401 ..." gives 401), 0 for none.
int StatusOf(const std::string& response);
// Every value of header `name` in a response, in order.
std::string HeaderValues(const std::string& response, const std::string& name);

}  // namespace kavo::test

/*
 * Speaks RTSP by hand over one loopback socket. Request writes the text, calls ReadMore until
 * m_buffer holds the blank line after the headers and then the whole body, and cuts exactly that
 * response off; surplus bytes stay for the next call. HeaderValues gives Request the body length
 * and also serves the tests, as does StatusOf. Failures show as an empty string, which StatusOf
 * turns into 0.
 */
#include "RawRtsp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <cstdlib>
#include <cstring>

namespace kavo::test {
namespace {

constexpr int kReplyTimeoutMs = 5000;
constexpr size_t kMaxReply = 64 * 1024;

}  // namespace

RawRtsp::RawRtsp(int port) {
  m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failed connect puts m_fd back to -1, the value that Connected, Request and the destructor
  // test for.
  if (m_fd >= 0 && connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(m_fd);
    m_fd = -1;
  }
}

RawRtsp::~RawRtsp() {
  if (m_fd >= 0) close(m_fd);
}

bool RawRtsp::ReadMore() {
  pollfd p{m_fd, POLLIN, 0};
  // The five seconds apply to each wait, not to the whole reply. The size is checked before
  // reading, so the buffer can pass the limit by one read of up to 4096 bytes.
  if (m_buffer.size() > kMaxReply || poll(&p, 1, kReplyTimeoutMs) <= 0) return false;
  char buf[4096];
  ssize_t n = read(m_fd, buf, sizeof buf);
  if (n <= 0) return false;
  m_buffer.append(buf, n);
  return true;
}

std::string RawRtsp::Request(const std::string& method, const std::string& url, const std::string& headers,
                             std::string* body) {
  if (m_fd < 0) return {};
  std::string req = method + " " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(++m_cseq) + "\r\n" + headers + "\r\n";
  if (write(m_fd, req.data(), req.size()) != static_cast<ssize_t>(req.size())) return {};
  size_t end;
  while ((end = m_buffer.find("\r\n\r\n")) == std::string::npos)
    if (!ReadMore()) return {};
  // The head keeps the CRLF of its last header, while the erase below also drops the blank line.
  std::string head = m_buffer.substr(0, end + 2);
  m_buffer.erase(0, end + 4);
  // Without a Content-Length the text is empty, strtoul gives 0 and no body is awaited.
  size_t length = std::strtoul(HeaderValues(head, "Content-Length").c_str(), nullptr, 10);
  while (m_buffer.size() < length)
    if (!ReadMore()) return {};
  if (body) *body = m_buffer.substr(0, length);
  m_buffer.erase(0, length);
  return head;
}

int StatusOf(const std::string& response) {
  if (response.rfind("RTSP/1.0 ", 0) != 0) return 0;
  return std::atoi(response.c_str() + 9);
}

std::string HeaderValues(const std::string& response, const std::string& name) {
  std::string out;
  size_t at = 0;
  // The search begins at the first CRLF, so the status line is never compared with the name.
  while ((at = response.find("\r\n", at)) != std::string::npos) {
    at += 2;
    if (strncasecmp(response.c_str() + at, (name + ":").c_str(), name.size() + 1) != 0) continue;
    size_t start = response.find_first_not_of(' ', at + name.size() + 1);
    size_t stop = response.find("\r\n", at);
    // Repeated headers are joined with a newline, which lets a caller tell two values from one.
    if (!out.empty()) out += "\n";
    out += response.substr(start, stop - start);
  }
  return out;
}

}  // namespace kavo::test

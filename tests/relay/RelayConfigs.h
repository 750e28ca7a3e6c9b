#pragma once
// Configuration files of a program that serves relay peers or logs into a
// relay server, and the wait for a service, as the relay tests write and
// use them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace relay_test {

// A VssInfo.xml that logs into one relay server on loopback.
inline std::string VssInfoXml(const std::string& name, int port, const std::string& password,
                              const std::string& host = "127.0.0.1") {
  return "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<VssList>\n\t<Kavo2Node DevName=\"" + name + "\" IPAddr=\"" +
         host + "\" LoginName=\"admin\" Password=\"" + password + "\" nPort=\"" + std::to_string(port) +
         "\" />\n</VssList>\n";
}

// A ForwardInfo.xml whose service runs on loopback at `port`, for as many
// clients as `userCount` and as many videos at once as `videoCount` says.
inline std::string ForwardInfoXml(int port, int userCount = 10, int videoCount = 10) {
  return "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<Forwarded>\n\t<Forward IPAddr=\"127.0.0.1\" Port=\"" +
         std::to_string(port) + "\" ChannelCount=\"" + std::to_string(videoCount) + "\" UserCount=\"" +
         std::to_string(userCount) + "\" Running=\"1\" />\n</Forwarded>\n";
}

// A loopback TCP port free a moment ago, for a service a program starts later.
inline int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

// True once something accepts TCP connections on the loopback port.
inline bool Listening(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

}  // namespace relay_test

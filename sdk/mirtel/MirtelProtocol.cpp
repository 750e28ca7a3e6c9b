/*
 * Byte-level helpers of the device protocol, plus the one exchange that needs no session: looking
 * up a device at the registry over UDP. The two Encode functions build fixed-layout little-endian
 * blocks through PutLE. QueryRegistry chains the address helpers: ParseHostPort splits the
 * registry text, MakeAddress turns it into a socket address, and Pack and Unpack frame the request
 * and its answer. No state is kept between calls.
 */
#include "sdk/mirtel/MirtelProtocol.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include <cstring>

namespace mirtel {
namespace {

// Shifting instead of copying memory makes the result independent of the host's byte order. The
// value 0x1234 with bytes 2 appends 0x34, then 0x12; higher bytes are dropped. bytes must not
// exceed 8, the width of v.
void PutLE(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

bool DeviceMaySendStatus(int32_t type) { return (type >= 6 && type <= 9) || type == 26 || type == 27; }

// Returns string literals, so callers never free them. A new MsgType needs a case here or it logs
// as "unknown".
const char* MsgTypeName(uint8_t type) {
  switch (type) {
    case kHello: return "HELLO";
    case kLogin: return "LOGIN";
    case kLoginResult: return "LOGIN_RESULT";
    case kPing: return "PING";
    case kPong: return "PONG";
    case kAuxRequest: return "AUX_REQUEST";
    case kAuxReply: return "AUX_REPLY";
    case kPtzRequest: return "PTZ_REQUEST";
    case kPtzReply: return "PTZ_REPLY";
    case kStatus: return "STATUS";
    case kAlarm: return "ALARM";
    case kTimeGet: return "TIME_GET";
    case kTime: return "TIME";
    case kTimeSet: return "TIME_SET";
    case kTalk: return "TALK";
    case kMediaParam: return "MEDIA_PARAM";
    case kMediaData: return "MEDIA_DATA";
    case kBroadcast: return "BROADCAST";
    case kIFrame: return "IFRAME";
    case kStreamOpen: return "STREAM_OPEN";
    case kStreamResult: return "STREAM_RESULT";
    case kTalkData: return "TALK_DATA";
    case kReplayFile: return "REPLAY_FILE";
    case kReplayControl: return "REPLAY_CONTROL";
    case kNvrReplay: return "NVR_REPLAY";
    case kReplayStatus: return "REPLAY_STATUS";
    case kUploadBegin: return "UPLOAD_BEGIN";
    case kUploadData: return "UPLOAD_DATA";
    case kUploadEnd: return "UPLOAD_END";
    case kUploadResult: return "UPLOAD_RESULT";
    case kDownloadFile: return "DOWNLOAD_FILE";
    case kDownloadTime: return "DOWNLOAD_TIME";
    case kDownloadBegin: return "DOWNLOAD_BEGIN";
    case kDownloadData: return "DOWNLOAD_DATA";
    case kDownloadEnd: return "DOWNLOAD_END";
    case kDownloadStop: return "DOWNLOAD_STOP";
    case kResolve: return "RESOLVE";
    case kResolved: return "RESOLVED";
  }
  return "unknown";
}

std::string EncodeReplayFrameHeader(uint32_t length, uint64_t stampMs, uint16_t number, uint8_t frameType,
                                    bool keyFrame) {
  std::string out;
  PutLE(out, length, 4);
  PutLE(out, stampMs, 8);
  PutLE(out, number, 2);
  // 4 + 8 + 2 bytes come before this one, which puts the frame type at offset 14.
  out.push_back(static_cast<char>(frameType));
  out.push_back(keyFrame ? 1 : 0);
  out.append(4, '\0');
  return out;
}

std::string EncodeFrameInfo(int32_t flags, double stampMs) {
  std::string out;
  PutLE(out, static_cast<uint32_t>(flags), 4);
  PutLE(out, 0, 4);
  uint64_t bits;
  static_assert(sizeof bits == sizeof stampMs);
  // Copies the double's bit pattern into an integer so that PutLE can order its bytes; a cast
  // would convert the value instead.
  std::memcpy(&bits, &stampMs, sizeof bits);
  PutLE(out, bits, 8);
  return out;
}

bool ParseHostPort(const std::string& text, std::string& host, int& port) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  host = text.substr(0, colon);
  port = std::atoi(text.c_str() + colon + 1);
  return !host.empty() && port > 0 && port < 65536;
}

bool MakeAddress(const std::string& host, int port, sockaddr_in& sa) {
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  // inet_pton takes numeric dotted addresses only, so a host name fails here without any DNS
  // lookup.
  return port > 0 && port < 65536 && inet_pton(AF_INET, host.c_str(), &sa.sin_addr) == 1;
}

// host and port change only on success.
bool QueryRegistry(const std::string& registry, const std::string& name, std::string& host, int& port) {
  std::string regHost;
  int regPort = 0;
  sockaddr_in sa;
  if (!ParseHostPort(registry, regHost, regPort) || !MakeAddress(regHost, regPort, sa)) return false;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool found = false;
  std::string request = Pack(Resolve{name}, 1);
  for (int attempt = 0; attempt < 2 && !found; ++attempt) {
    sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    pollfd p{fd, POLLIN, 0};
    // A timeout uses up one attempt, as does an unusable answer, so silence costs about 600 ms in
    // all.
    if (poll(&p, 1, 300) <= 0) continue;
    char buf[2048];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) continue;
    // A fresh parser per datagram keeps bytes of a bad answer out of the next attempt.
    FrameParser parser(kControlMagic);
    parser.Feed(buf, static_cast<size_t>(n));
    Frame frame;
    Resolved answer;
    if (parser.Next(frame) == FrameParser::kFrame && Unpack(frame, answer) && answer.result == 0) {
      host = answer.address;
      port = answer.port;
      found = true;
    }
  }
  close(fd);
  return found;
}

}  // namespace mirtel

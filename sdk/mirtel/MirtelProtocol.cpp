#include "sdk/mirtel/MirtelProtocol.h"

#include <cstring>

namespace mirtel {
namespace {

void PutLE(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

bool DeviceMaySendStatus(int32_t type) {
  return (type >= 6 && type <= 9) || type == 26 || type == 27;
}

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

std::string EncodeReplayFrameHeader(uint32_t length, uint64_t stampMs, uint16_t number,
                                    uint8_t frameType, bool keyFrame) {
  std::string out;
  PutLE(out, length, 4);
  PutLE(out, stampMs, 8);
  PutLE(out, number, 2);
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
  std::memcpy(&bits, &stampMs, sizeof bits);
  PutLE(out, bits, 8);
  return out;
}

}  // namespace mirtel

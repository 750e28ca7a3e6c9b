/*
 * Names message types for display and checks the text form of a channel map.
 */
#include "sdk/dravik/DravikProtocol.h"

namespace dravik {

// Takes a raw byte, so values outside MsgType are expected and give "unknown". The results are
// string literals, never null and not to be freed.
const char* MsgTypeName(uint8_t type) {
  switch (type) {
    case kHello: return "HELLO";
    case kLogin: return "LOGIN";
    case kLoginResult: return "LOGIN_RESULT";
    case kKeepAlive: return "KEEPALIVE";
    case kBye: return "BYE";
    case kGet: return "GET";
    case kSet: return "SET";
    case kSysCtl: return "SYSCTL";
    case kAnswer: return "ANSWER";
    case kEvent: return "EVENT";
    case kRestore: return "RESTORE";
    case kRestoreResult: return "RESTORE_RESULT";
    case kReboot: return "REBOOT";
    case kPutBegin: return "PUT_BEGIN";
    case kPutData: return "PUT_DATA";
    case kPutEnd: return "PUT_END";
    case kPutProgress: return "PUT_PROGRESS";
    case kPutResult: return "PUT_RESULT";
    case kGetFile: return "GET_FILE";
    case kFileBegin: return "FILE_BEGIN";
    case kFileData: return "FILE_DATA";
    case kFileEnd: return "FILE_END";
  }
  return "unknown";
}

// An empty map passes, and the length is not compared with a channel count: "101" is accepted, "1
// 1" is not.
bool IsOnlineMap(std::string_view map) {
  if (map.size() > static_cast<size_t>(kMaxChannels)) return false;
  for (char c : map)
    if (c != '0' && c != '1') return false;
  return true;
}

}  // namespace dravik

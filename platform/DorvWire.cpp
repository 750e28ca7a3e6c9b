#include "platform/DorvWire.h"

#include <cstring>

namespace {

void PutU16(std::string& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}

void PutU32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// A zero-filled datagram of `size` bytes with its header.
std::string Datagram(size_t size, DorvMsgType type) {
  std::string b(size, '\0');
  std::memcpy(&b[0], "zarn", 4);
  PutU32(b, 4, static_cast<uint32_t>(size - kDorvHeaderSize));
  PutU16(b, 8, static_cast<uint16_t>(kDorvHeaderSize));
  PutU16(b, 10, type);
  return b;
}

// Copies at most 32 bytes of the text into the 32-byte field: a 32-character
// digest fills it without a NUL, as the server reads it.
void PutField32(std::string& b, size_t at, const char* text) {
  if (!text) return;
  const size_t n = strnlen(text, 32);
  std::memcpy(&b[at], text, n);
}

}  // namespace

std::string BuildDorvLoginReq(const char* user, const char* password) {
  std::string b = Datagram(kDorvLoginReqSize, DorvMSG_LOGIN_REQ);
  PutField32(b, 16, user);
  PutField32(b, 48, password);
  return b;
}

std::string BuildDorvLogoutReq(const char* user, const char* password, DorvLoginId id) {
  std::string b = Datagram(kDorvLogoutReqSize, DorvMSG_LOGOUT_REQ);
  PutField32(b, 16, user);
  PutField32(b, 48, password);
  PutU32(b, 80, id.first);
  PutU32(b, 84, id.second);
  return b;
}

std::string BuildDorvKeepAliveReq(DorvLoginId id) {
  std::string b = Datagram(kDorvKeepAliveReqSize, DorvMSG_KEEPALIVE_REQ);
  PutU32(b, 16, id.first);
  PutU32(b, 20, id.second);
  return b;
}

int DorvMessageType(const uint8_t* data, size_t len) {
  if (!data || len < kDorvHeaderSize) return -1;
  return data[10] | data[11] << 8;
}

bool ReadDorvLoginRsp(const uint8_t* data, size_t len, DorvLoginRsp& out) {
  if (!data || len < kDorvLoginRspMin) return false;
  out.result = static_cast<int32_t>(GetU32(data + 16));
  out.id.first = GetU32(data + 24);
  out.id.second = GetU32(data + 28);
  return true;
}

uint64_t DorvNotifyDevId(const Dorv_DevAlarmNotify& n) {
  return static_cast<uint64_t>(GetU32(n.bytes + 16)) | static_cast<uint64_t>(GetU32(n.bytes + 20)) << 32;
}

int32_t DorvNotifyType(const Dorv_DevAlarmNotify& n) { return static_cast<int32_t>(GetU32(n.bytes + 24)); }

std::string DorvNotifyText(const Dorv_DevAlarmNotify& n) {
  const char* text = reinterpret_cast<const char*>(n.bytes + 28);
  return std::string(text, strnlen(text, kDorvNotifyTextSize));
}

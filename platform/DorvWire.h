#pragma once
// The datagrams of the UDP alarm server: a 16-byte header ("zarn", body
// length, header length 16, message type, 0) and fixed little-endian
// bodies. The client builds and reads them here and nowhere else.
#include <cstddef>
#include <cstdint>
#include <string>

enum DorvMsgType : uint16_t {
  DorvMSG_DEVALARM_NOTIFY = 2,
  DorvMSG_LOGIN_REQ = 5,
  DorvMSG_LOGIN_RSP = 6,
  DorvMSG_LOGOUT_REQ = 7,
  DorvMSG_KEEPALIVE_REQ = 9,
  DorvMSG_KEEPALIVE_RSP = 10,
};

constexpr size_t kDorvHeaderSize = 16;
constexpr size_t kDorvLoginReqSize = 80;
constexpr size_t kDorvLogoutReqSize = 88;
constexpr size_t kDorvKeepAliveReqSize = 24;
constexpr size_t kDorvLoginRspMin = 160;
constexpr size_t kDorvNotifySize = 1232;
constexpr size_t kDorvNotifyTextSize = 1204;
// Longest datagram the client takes; a longer one is a receive error.
constexpr size_t kDorvMaxDatagram = 1500;

// The notification block as the main window receives it (the first 1232
// bytes of the datagram).
struct Dorv_DevAlarmNotify {
  uint8_t bytes[kDorvNotifySize];
};

struct DorvLoginId {
  uint32_t first = 0, second = 0;
  bool LoggedIn() const { return first != 0 || second != 0; }
};

std::string BuildDorvLoginReq(const char* user, const char* password);
std::string BuildDorvLogoutReq(const char* user, const char* password, DorvLoginId id);
std::string BuildDorvKeepAliveReq(DorvLoginId id);

// The message type at offset 10, or -1 for a datagram shorter than the header.
int DorvMessageType(const uint8_t* data, size_t len);

struct DorvLoginRsp {
  int32_t result = 0;
  DorvLoginId id;
};
// False for an answer shorter than 160 bytes.
bool ReadDorvLoginRsp(const uint8_t* data, size_t len, DorvLoginRsp& out);

// The fields of a notification block.
uint64_t DorvNotifyDevId(const Dorv_DevAlarmNotify& n);
int32_t DorvNotifyType(const Dorv_DevAlarmNotify& n);
// The text up to its first NUL or the end of the field.
std::string DorvNotifyText(const Dorv_DevAlarmNotify& n);

// The address of a changed device: five non-empty lines; lines 1, 2 and 4
// hold "name:value" with the address, the control port and the video port.
struct ChangedAddress {
  std::string ip;
  int ptzPort = 0;
  int videoPort = 0;
};
// False for any other text (the device is then left as it was).
bool ParseChangedText(const std::string& text, ChangedAddress& out);

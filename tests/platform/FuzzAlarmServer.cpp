// Fuzz body for what the alarm server and the platform send the client:
// datagrams (type, login answer, notification block), the changed-address
// text and the device-login reply. The libFuzzer target (clang builds) and
// the seeds test of every build run it; the seeds test also turns every
// parsed reply into the records a notification adds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/DorvWire.h"
#include "sdk/cloud/CloudReply.h"
#include "tests/platform/FuzzAlarmServer.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

void FuzzDatagram(const uint8_t* data, size_t size) {
  const int type = DorvMessageType(data, size);
  Require(type == -1 || (type >= 0 && type <= 0xFFFF));
  DorvLoginRsp rsp;
  Require(ReadDorvLoginRsp(data, size, rsp) == (size >= kDorvLoginRspMin));
  if (size < kDorvNotifySize) return;
  Dorv_DevAlarmNotify block;
  std::memcpy(block.bytes, data, sizeof block.bytes);
  (void)DorvNotifyDevId(block);
  (void)DorvNotifyType(block);
  Require(DorvNotifyText(block).size() <= kDorvNotifyTextSize);
}

void FuzzChangedText(const uint8_t* data, size_t size) {
  ChangedAddress address;
  if (ParseChangedText(std::string(reinterpret_cast<const char*>(data), size), address))
    Require(address.ptzPort >= 0 && address.ptzPort <= 65535 && address.videoPort >= 0 && address.videoPort <= 65535);
}

}  // namespace

CloudReply AlarmServerFuzzOne(const uint8_t* data, size_t size) {
  if (size == 0) return {};
  switch (data[0] % 3) {
    case 0: FuzzDatagram(data + 1, size - 1); return {};
    case 1: FuzzChangedText(data + 1, size - 1); return {};
    default: return ParseCloudReply(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  }
}

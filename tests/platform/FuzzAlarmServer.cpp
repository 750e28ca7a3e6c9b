// Fuzz entry for what the alarm server and the platform send the client:
// datagrams (type, login answer, notification block), the changed-address
// text and the device-login reply with the records it makes. Built as a
// libFuzzer target in clang builds and run over fixed and generated inputs
// by platform_alarm_fuzz_seeds everywhere.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/CloudNotify.h"
#include "platform/CloudReply.h"
#include "platform/DorvWire.h"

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

void FuzzDeviceReply(const uint8_t* data, size_t size) {
  const CloudReply reply = ParseCloudReply(std::string(reinterpret_cast<const char*>(data), size));
  for (const CloudDevItem& item : reply.devices) {
    DevInfo dev;
    if (NotifiedDevRecord(item, size % 2 ? "V" : "", dev)) Require(dev.DevName[sizeof dev.DevName - 1] == '\0');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 3) {
    case 0: FuzzDatagram(data + 1, size - 1); break;
    case 1: FuzzChangedText(data + 1, size - 1); break;
    default: FuzzDeviceReply(data + 1, size - 1); break;
  }
  return 0;
}

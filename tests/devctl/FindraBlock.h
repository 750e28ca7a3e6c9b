#pragma once
// A found-device block as a device on the loopback network answers the LAN
// search: for the search protocol's tests and the settings page's rules.
#include "core/DeviceBlocks.h"
#include "sys/TextCodec.h"

namespace devctl_test {

inline _FINDRA_DEV_INFO MakeBlock(const char* model, const char* ip, const char* serial = "SN1") {
  _FINDRA_DEV_INFO b{};
  kavo::CopyField(b.szModel, model);
  kavo::CopyField(b.szIP, ip);
  kavo::CopyField(b.szSerial, serial);
  kavo::CopyField(b.szNetMask, "255.255.255.0");
  kavo::CopyField(b.szGateway, "127.0.0.1");
  kavo::CopyField(b.szDNS1, "127.0.0.1");
  kavo::CopyField(b.szDNS2, "127.0.0.1");
  kavo::CopyField(b.szMac, "02:00:00:00:00:09");
  kavo::CopyField(b.szStatus, "ok");
  b.nVideoPort = 554;
  b.nSecondPort = 8091;
  b.nWebPort = 80;
  return b;
}

}  // namespace devctl_test

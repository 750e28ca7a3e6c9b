// Fuzz entry for the probes' parsers of outside text and bytes: service
// addresses from ONVIF discovery, address slots, received ICMP packets and
// the ONVIF information block. Built as a libFuzzer target in clang builds
// and run over fixed and generated inputs by probes_tests everywhere.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/NetProbe.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

bool IsTerminatedWithin(const char* text, size_t size) { return std::memchr(text, '\0', size) != nullptr; }

void FuzzHostFromUrl(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const size_t outputSize = data[0] % 40;
  std::vector<char> url(data + 1, data + size);
  url.push_back('\0');
  std::vector<char> output(outputSize ? outputSize : 1, 'k');
  int result = GetHostFromUrl(url.data(), outputSize ? output.data() : nullptr, outputSize);
  Require(result == 0 || result == -1);
  if (result == 0 && output[0] != 'k') {
    Require(IsTerminatedWithin(output.data(), output.size()));
    for (const char* p = output.data(); *p; ++p) Require((*p >= '0' && *p <= '9') || *p == '.');
  }
}

// The first bytes up to a zero are the address; the rest are raw slots,
// terminated or not.
void FuzzSubnetAndFreeList(const uint8_t* data, size_t size) {
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  if (!zero) return;
  const char* address = reinterpret_cast<const char*>(data);
  const size_t rest = size - static_cast<size_t>(zero + 1 - data);
  std::vector<IpSlot> slots(rest / kIpSlotSize + 1);
  std::memcpy(slots.data(), zero + 1, rest);
  const int count = static_cast<int>(rest / kIpSlotSize);
  IsInLocalSubnet(address, slots.data(), count);

  IpSlot free[4];
  int probes = 0;
  int n = GetFreeIpListWith(slots.data(), count, free, 4, [&](uint32_t) { return ++probes % 2; });
  Require(n >= 0 && n <= 4 && probes <= 254);
  for (int i = 0; i < n; ++i) {
    in_addr a{};
    Require(IsTerminatedWithin(free[i], kIpSlotSize) && inet_pton(AF_INET, free[i], &a) == 1);
  }
}

void FuzzEchoReply(const uint8_t* data, size_t size) {
  IsEchoReplyFrom(data, size, true, 0, htonl(INADDR_LOOPBACK));
  IsEchoReplyFrom(data, size, false, htonl(INADDR_LOOPBACK), htonl(INADDR_LOOPBACK));
}

void FuzzOnvifProfile(const uint8_t* data, size_t size) {
  if (size < 4) return;
  int32_t n;
  std::memcpy(&n, data, 4);
  // The device's bytes from the profile count on: count, reserved, profiles.
  std::vector<uint8_t> block(sizeof(OnvifDevInfoBlock), 0);
  const size_t at = offsetof(OnvifDevInfoBlock, nProfileCount);
  const size_t room = block.size() - at;
  std::memcpy(block.data() + at, data + 4, size - 4 < room ? size - 4 : room);
  OnvifStreamInfo out;
  Require(GetOnvifProfile(block.data(), n, &out) == 0);
  Require(IsTerminatedWithin(out.URI, sizeof out.URI));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzHostFromUrl(data, size);
  FuzzSubnetAndFreeList(data, size);
  FuzzEchoReply(data, size);
  FuzzOnvifProfile(data, size);
  return 0;
}

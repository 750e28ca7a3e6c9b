// The fuzz entry over hand-made inputs and many deterministic mutations of
// them, so every build (the sanitizer build included) runs it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// The entry point is defined in the fuzz target's own source, so this declaration must keep the
// same C linkage and signature or the test will not link.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::string> Seeds() {
  // After the address and its zero come three 32-byte runs: a terminated address, 32 nines with no
  // zero at all, and another terminated address.
  std::string slots = std::string("192.168.1.7") + '\0' + "192.168.1.254" + std::string(19, '\0') +
                      std::string(32, '9') + "10.0.0.1" + std::string(24, '\0');
  // 0x45 means IPv4 with a 5-word header, so 20 of the 28 bytes are header and the 8 zero bytes
  // left are an ICMP message of type 0, an echo reply, from 127.0.0.1.
  std::string ip(28, '\0');
  ip[0] = 0x45, ip[12] = 127, ip[15] = 1;
  // The byte before each URL picks the output size modulo 40: 0x20 gives 32, 0x03 gives 3, and
  // 0x00 gives a null output.
  return {
      "",
      std::string("\x20") + "http://10.0.0.5:8080/onvif/device_service",
      std::string("\x03") + "http://10.0.0.5",
      std::string("\x27") + std::string(248, 'x') + "http://1.2.3.4",
      std::string("\x00", 1) + "http://1.2.3.4",
      slots,
      ip,
      std::string("\x05\x00\x00\x00\x09\x00\x00\x00", 8) + std::string(400, 'u'),
      std::string("\xFF\xFF\xFF\xFF\x02\x00\x00\x00", 8),
  };
}

TEST(FuzzEntry, SurvivesSeedsAndTheirMutations) {
  std::vector<std::string> seeds = Seeds();
  for (const std::string& s : seeds) LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  // The fixed start value makes each run replay the same inputs, so a failure can be reproduced.
  uint32_t state = 12345;
  auto next = [&] { return state = state * 1103515245u + 12345u; };
  for (int round = 0; round < 20000; ++round) {
    std::string input = seeds[next() % seeds.size()];
    for (int edits = next() % 8; edits > 0; --edits) {
      uint32_t r = next();
      size_t at = input.empty() ? 0 : (r >> 8) % input.size();
      switch (r % 4) {
        case 0:
          if (!input.empty()) input[at] = static_cast<char>(next() >> 16);
          break;
        // The explicit \0 is the fifteenth character, so index 14 inserts a zero byte. For an
        // empty input, at is 0, where insert is still valid.
        case 1: input.insert(at, 1, "0123456789.:/h\0"[(r >> 4) % 15]); break;
        case 2:
          if (!input.empty()) input.erase(at, 1 + (r >> 20) % 4);
          break;
        case 3: input.resize((r >> 12) % 300, static_cast<char>(r >> 24)); break;
      }
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  }
  SUCCEED();
}

}  // namespace

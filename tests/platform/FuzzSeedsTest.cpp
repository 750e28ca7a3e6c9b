// The alarm-server fuzz entry over hand-made inputs and many deterministic
// mutations of them, so every build (the sanitizer build included) runs it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/CloudNotify.h"
#include "platform/DorvWire.h"
#include "tests/platform/FuzzAlarmServer.h"

namespace {

// Feeds hand-written inputs and 20000 mutated copies to the shared fuzz body and turns the devices
// of each parsed reply into records. The first byte of a seed selects the parser: 0 for datagrams,
// 1 for the changed-address text, 2 for a platform reply. The seeds include an empty input, a
// notification without a terminator and 3000 nested tags.
std::vector<std::string> Seeds() {
  std::string notify(1232, '\0');
  notify.replace(0, 4, "zarn");
  notify[10] = 2;
  notify.replace(28, 60, "ip:10.0.0.9\r\nptz:8001\r\nweb:80\r\nvideo:554\r\nsn:X\r\n...........");
  std::string unterminated(1232, 'A');
  unterminated[10] = 2;
  std::string deep;
  for (int i = 0; i < 3000; ++i) deep += "<ls>";
  return {
      "",
      std::string(1, '\0') + BuildDorvLoginReq("admin", "21232F297A57A5A743894A0E4A801FC3"),
      std::string(1, '\0') + std::string(160, '\x06'),
      std::string(1, '\0') + notify,
      std::string(1, '\0') + unterminated,
      std::string(1, '\1') + "ip:10.0.0.9\r\nptz:8001\r\nweb:80\r\nvideo:554\r\nsn:X",
      std::string(1, '\1') + "ip:::\r\n:\r\n\r\n::99999999999999999999\r\nx",
      std::string(1, '\2') +
          "<xml><err>0</err><ip>1.2.3.4</ip><p2pserver>p</p2pserver><ls><DevID>7</DevID>"
          "<devip>1.2.3.4</devip><devtype>200</devtype><devname>\xE9\x97\xA8</devname>"
          "<devreginfo>&lt;r&gt;&lt;network&gt;&lt;ip&gt;10.0.0.1&lt;/ip&gt;&lt;/network&gt;&lt;/r&gt;"
          "</devreginfo></ls></xml>",
      std::string(1, '\2') + "<xml>" + deep + "</xml>",
  };
}

// One input through the body, and every device of a parsed reply into the
// record a notification would add.
void RunOne(const std::string& input) {
  const CloudReply reply = AlarmServerFuzzOne(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  for (const CloudDevItem& item : reply.devices) {
    DevInfo dev;
    // The input's length decides the vendor number, so both ways of storing the password are
    // exercised.
    if (NotifiedDevRecord(item, input.size() % 2 ? "V" : "", dev)) {
      ASSERT_EQ(dev.DevName[sizeof dev.DevName - 1], '\0');
    }
  }
}

TEST(AlarmServerFuzzEntry, SurvivesSeedsAndTheirMutations) {
  std::vector<std::string> seeds = Seeds();
  for (const std::string& s : seeds) RunOne(s);
  uint32_t state = 4242;
  // The unsigned arithmetic wraps by definition and the start value is fixed, so each run makes
  // the same inputs and a failure can be repeated.
  auto next = [&] { return state = state * 1103515245u + 12345u; };
  for (int round = 0; round < 20000; ++round) {
    std::string input = seeds[next() % seeds.size()];
    for (int edits = next() % 8; edits > 0; --edits) {
      uint32_t r = next();
      // For two bytes or more the position starts at 1, which keeps the parser byte in place: a
      // size of 10 gives 1 to 9. Shorter inputs yield the end position, where only an insert is
      // valid.
      size_t at = input.size() <= 1 ? input.size() : 1 + (r >> 8) % (input.size() - 1);
      switch (r % 4) {
        case 0:
          if (at < input.size()) input[at] = static_cast<char>(next() >> 16);
          break;
        // The literal has 21 written characters plus its closing NUL, so an index of 0 to 21 stays
        // inside it.
        case 1: input.insert(at, 1, "<>/:\r\n0123456789zarn\0"[(r >> 4) % 22]); break;
        case 2:
          if (at < input.size()) input.erase(at, 1 + (r >> 20) % 4);
          break;
        case 3: input.resize((r >> 12) % 1600, static_cast<char>(r >> 24)); break;
      }
    }
    RunOne(input);
  }
  SUCCEED();
}

}  // namespace

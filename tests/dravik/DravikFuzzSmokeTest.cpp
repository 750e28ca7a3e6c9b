// The fuzz body over mutations of valid frames and request texts with a
// fixed seed, so every build (and the sanitizer build) runs the parsers on
// hostile input.
#include <gtest/gtest.h>

#include "sdk/dravik/DravikProtocol.h"
#include "tests/dravik/DravikFuzzBody.h"
#include "tests/support/FuzzMutations.h"
#include "tools/nvrsim/Firmware.h"

using namespace dravik;

TEST(DravikFuzzSmoke, MutatedInputNeverBreaksTheParsers) {
  // The seeds are valid, with matching sequence numbers within a transfer, so that mutations get
  // past the outer checks and reach the deeper decoders. Unchanged random bytes would mostly fail
  // at the magic.
  std::vector<std::string> seeds = {
      Pack(Hello{"abc"}) + Pack(LoginResult{0, 4, "1101", "proof"}, 1),
      Pack(Answer{2500 | 0x01000000, "<GeneralConfig\r\nLanguage=\"1\"\n/>"}, 7) + Pack(Event{51, "10"}),
      Pack(FileBegin{0, 10}, 3) + Pack(FileData{"0123456789"}, 3) + Pack(FileEnd{0}, 3),
      Pack(PutBegin{2, 1 << 20}, 2) + Pack(PutProgress{50}, 2) + Pack(PutResult{0}, 2),
      "<UserConfig>\r\n<Account\r\nOperationType=\"1\"\r\nUsername=\"bob\"\r\nPassword=\"x\"\r\nStatus=\"1\"\r\n"
      "LoginStat=\"2\"\r\nEmail=\"\"\r\nLocalAuthority=\"000000000\"\r\nRemoteAuthority=\"000000000\"\r\n/>\r\n"
      "</UserConfig>",
      "<RecordConfig>\r\nChannelNum=\"1\"\r\n<ChannelDetail\r\nID=\"2\"\r\nSchedule=\"" + std::string(336, '1') +
          "\"\r\n/>\r\n</RecordConfig>",
      "<TimeConfig\r\nEnable=\"1\"\r\nTime=\"2026-01-02 03:04:05\"\r\n>\r\n<SummerTime\r\nOffSet=\"-30\"\r\n"
      "WeekStartTime=\"03:05:07:02:00\"\r\n/>\r\n</TimeConfig>",
      MakeFirmware("V4.2.0", "body"),
  };
  // The length 9 is given because the character set contains a zero byte; without it the string
  // would end there and lose the last character.
  kavo::test::RunMutatedSeeds(
      seeds, 20261219, 20000,
      [](const std::string& input) { FuzzRecorderInput(reinterpret_cast<const uint8_t*>(input.data()), input.size()); },
      std::string("<>\"=/\r\n\0x", 9));
  // A broken rule traps and ends the whole process, so merely getting here is the result of the
  // test.
  SUCCEED();
}

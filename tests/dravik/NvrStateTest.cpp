// The simulated recorder's texts byte for byte, its checks of request texts,
// and its reading of firmware files.
#include <gtest/gtest.h>

#include "tools/nvrsim/Firmware.h"
#include "tools/nvrsim/NvrState.h"

namespace {

// Four channels, so valid channel IDs run from 0 to 3 in the tests below.
NvrState Fresh() { return DefaultNvrState(4, "admin", "pw"); }

// The operations are 1 to add, 2 to delete and 3 to modify. A delete carries only the name, the
// others the full set of attributes.
std::string User(int op, const std::string& name, const std::string& extra = "") {
  std::string account = "<Account\r\nOperationType=\"" + std::to_string(op) + "\"\r\nUsername=\"" + name + "\"\r\n";
  if (op != 2)
    account +=
        "Password=\"p\"\r\nStatus=\"1\"\r\nLoginStat=\"2\"\r\nEmail=\"\"\r\nLocalAuthority=\"000000000\"\r\n"
        "RemoteAuthority=\"000000000\"\r\n";
  return "<UserConfig>\r\n" + account + extra + "/>\r\n</UserConfig>";
}

// Describes a single channel whatever the recorder's count is; the ID starts at 0, so ID 3 is the
// fourth channel.
std::string Record(int id, const std::string& schedule) {
  return "<RecordConfig>\r\nChannelNum=\"1\"\r\n<ChannelDetail\r\nID=\"" + std::to_string(id) + "\"\r\nSchedule=\"" +
         schedule + "\"\r\n/>\r\n</RecordConfig>";
}

// Only the fields that the cases vary are parameters. The end of summer time stays valid, so a
// refusal comes from one of the four arguments.
std::string Time(const std::string& enable, const std::string& time, const std::string& offset,
                 const std::string& start) {
  return "<TimeConfig\r\nEnable=\"" + enable + "\"\r\nTimezone=\"13\"\r\nFormat=\"1\"\r\nTime=\"" + time +
         "\"\r\n>\r\n<SummerTime\r\nEnable=\"1\"\r\nOffSet=\"" + offset + "\"\r\nWeekStartTime=\"" + start +
         "\"\r\nWeekEndTime=\"10:05:07:03:00\"\r\n/>\r\n</TimeConfig>";
}

}  // namespace

TEST(NvrState, AnswerTextsAreWrittenByteForByte) {
  NvrState s = Fresh();
  // A quote and a less-than sign would end the attribute or break the markup, so the text must
  // carry them as &quot; and &lt;.
  s.devId = "a\"<b";
  EXPECT_EQ(
      GeneralText(s),
      "<GeneralConfig\r\nLanguage=\"0\"\r\nTransparency=\"0\"\r\nDevID=\"a&quot;&lt;b\"\r\nResolution=\"1024*768\""
      "\r\nGuideEnable=\"1\"\n/>");
  EXPECT_EQ(
      LanText(s),
      "<LANConfig\r\nDHCP=\"0\"\r\nIPAddress=\"127.0.0.1\"\r\nNetmask=\"255.0.0.0\"\r\nGateway=\"127.0.0.1\"\r\n"
      "MacAddress=\"02:00:00:00:00:01\"\r\nDNS1=\"127.0.0.53\"\r\nDNS2=\"\"\r\nLogin=\"1\"\r\nCloundID=\"NVR7300001\""
      "\n/>");
  EXPECT_EQ(MaintainText(s), "<REQUEST_PARAM\r\nEnable=\"0\"\r\nDay=\"0\"\r\nTime=\"3:0\"\r\n/>");
  EXPECT_EQ(StoragePolicyText(s), "<StrategyConfig\r\nStoragePolicy=\"0\"\r\n/>");
  // The second argument is the current time in seconds. With the clock never set, 0 reads as the
  // first second of 1970.
  EXPECT_EQ(TimeText(s, 0),
            "<TimeConfig\r\nEnable=\"0\"\r\nTimezone=\"13\"\r\nFormat=\"0\"\r\nTime=\"1970-01-01 00:00:00\"\r\n>\r\n"
            "<SummerTime\r\nEnable=\"0\"\r\nOffSet=\"60\"\r\nWeekStartTime=\"03:05:07:02:00\"\r\nWeekEndTime="
            "\"10:05:07:03:00\"\r\n/>\r\n</TimeConfig>");
  std::string record = RecordText(s);
  EXPECT_EQ(record.rfind("<RecordConfig>\r\nChannelNum=\"4\"\r\n<ChannelDetail\r\nID=\"0\"\r\nSchedule=\"", 0), 0u);
  // Each channel takes 41 characters of markup and 336 of schedule, 377 in all. Four channels make
  // 1508, and the 47 characters around them bring the text to 1555.
  EXPECT_EQ(record.size(), 30u + 4 * (41u + 336u) + 17u);
  std::string info = SystemInfoText(s);
  EXPECT_LT(info.find("SoftwareVersion"), info.find("HardwareVersion"));
  EXPECT_LT(info.find("ProductModel"), info.find("CloudID"));
  std::string users = UserText(s);
  EXPECT_LT(users.find("Username=\"admin\""), users.find("Username=\"guest\"")) << "the administrator is row 0";
}

TEST(NvrState, GetAndControlCommandsAreAnswered) {
  NvrState s = Fresh();
  std::string text;
  for (int command : {2005, 2500, 2505, 2510, 3000, 3020, 3500, 3502, 3600}) {
    EXPECT_TRUE(AnswerText(s, command, 0, text)) << command;
    EXPECT_FALSE(text.empty()) << command;
  }
  // Commands that set something, and unknown ones, have no answer text, so the caller must be told
  // false and not be left with an empty text.
  for (int command : {3005, 3700, 3725, 2520, 0}) EXPECT_FALSE(AnswerText(s, command, 0, text)) << command;
}

TEST(NvrState, RequestsAreCheckedBeforeTheyChangeAnything) {
  const std::string general =
      "<GeneralConfig\r\nLanguage=\"%L\"\r\nTransparency=\"1\"\r\nDevID=\"8\"\r\n"
      "Resolution=\"%R\"\r\nGuideEnable=\"0\"\n/>";
  // Fills the two placeholders of a request that is otherwise valid, so a refused case can only be
  // due to the language or the resolution.
  auto gen = [&](const std::string& lang, const std::string& res) {
    std::string t = general;
    t.replace(t.find("%L"), 2, lang);
    t.replace(t.find("%R"), 2, res);
    return t;
  };
  std::string schedule(336, '2');
  // Limits are tested from both sides where there is one: a name of 15 characters passes and one
  // of 16 fails, channel 3 passes and 4 fails. Accepted rows must hold values that differ from the
  // defaults, since the loop below also expects their texts to change.
  struct Case {
    const char* name;
    int command;
    std::string text;
    bool accepted;
  } cases[] = {
      {"general", 2520, gen("1", "1280*1024"), true},
      {"general language out of range", 2520, gen("3", "1024*768"), false},
      {"general unknown resolution", 2520, gen("0", "800*600"), false},
      {"general with children", 2520, "<GeneralConfig Language=\"1\"><x/></GeneralConfig>", false},
      {"not well-formed", 2520, "<GeneralConfig Language=\"1\"", false},
      {"another element", 2520, "<LANConfig DHCP=\"1\"/>", false},
      {"document type", 2520, "<!DOCTYPE x [<!ENTITY a \"b\">]><GeneralConfig Language=\"1\"/>", false},
      {"add user", 2530, User(1, "bob"), true},
      {"add an existing user", 2530, User(1, "admin"), false},
      {"add a 16-character name", 2530, User(1, std::string(16, 'n')), false},
      {"add a 15-character name", 2530, User(1, std::string(15, 'n')), true},
      {"add an empty name", 2530, User(1, ""), false},
      {"delete the administrator", 2530, User(2, "admin"), false},
      {"delete the second built-in", 2530, User(2, "guest"), false},
      {"delete an unknown user", 2530, User(2, "nobody"), false},
      {"modify the administrator", 2530, User(3, "admin"), true},
      {"unknown operation", 2530, User(4, "bob"), false},
      {"time", 2525, Time("1", "2026-03-04 05:06:07", "-30", "03:05:07:02:00"), true},
      {"time without a clock value", 2525, Time("1", "noon", "-30", "03:05:07:02:00"), false},
      {"offset of a lone minus", 2525, Time("1", "2026-03-04 05:06:07", "-", "03:05:07:02:00"), false},
      {"summer time month 13", 2525, Time("1", "2026-03-04 05:06:07", "30", "13:05:07:02:00"), false},
      {"network enable 01", 2525, Time("01", "2026-03-04 05:06:07", "30", "03:05:07:02:00"), true},
      {"lan", 2025,
       "<LANConfig\r\nDHCP=\"0\"\r\nIPAddress=\"127.0.0.9\"\r\nNetmask=\"255.0.0.0\"\r\nGateway=\"\"\r\n"
       "MacAddress=\"02:00:00:00:00:09\"\r\nDNS1=\"\"\r\nDNS2=\"\"\r\nLogin=\"0\"\r\nCloundID=\"X\"\n/>",
       true},
      {"lan bad address", 2025, "<LANConfig\r\nDHCP=\"0\"\r\nIPAddress=\"999.1.1.1\"\n/>", false},
      {"record", 3601, Record(3, schedule), true},
      {"record channel beyond the count", 3601, Record(4, schedule), false},
      {"record schedule too short", 3601, Record(0, schedule.substr(1)), false},
      {"record schedule with a 3", 3601, Record(0, schedule.substr(1) + "3"), false},
      {"timed reboot", 3025, "<REQUEST_PARAM\r\nEnable=\"1\"\r\nDay=\"8\"\r\nTime=\"04:30\"\r\n/>", true},
      {"timed reboot day 9", 3025, "<REQUEST_PARAM\r\nEnable=\"1\"\r\nDay=\"9\"\r\nTime=\"04:30\"\r\n/>", false},
      {"format a disk", 3501, "<FORMAT_PARAM\r\nDevIndex=\"0\"\r\nVerifyMark=\"5101\"\r\n/>", true},
      {"format with a wrong mark", 3501, "<FORMAT_PARAM\r\nDevIndex=\"1\"\r\nVerifyMark=\"5101\"\r\n/>", false},
      {"policy", 3503, "<StrategyConfig\r\nStoragePolicy=\"1\"\r\n/>", true},
      {"policy 2", 3503, "<StrategyConfig\r\nStoragePolicy=\"2\"\r\n/>", false},
      {"unknown command", 3720, "<x/>", false},
  };
  for (const Case& c : cases) {
    // A new state for each row keeps an accepted request, such as the added user bob, from
    // deciding the outcome of a later one.
    NvrState s = Fresh();
    // The state is compared through all its answer texts. The clock is read at the fixed time 100
    // both here and after the request, so passing time can't look like a change.
    std::string before = GeneralText(s) + UserText(s) + LanText(s) + RecordText(s) + MaintainText(s) + StorageText(s) +
                         StoragePolicyText(s) + TimeText(s, 100);
    EXPECT_EQ(ApplyRequest(s, c.command, c.text, 100), c.accepted) << c.name;
    std::string after = GeneralText(s) + UserText(s) + LanText(s) + RecordText(s) + MaintainText(s) + StorageText(s) +
                        StoragePolicyText(s) + TimeText(s, 100);
    // This works in both directions: a refused request must leave no partial change behind, and an
    // accepted one must really have done something.
    EXPECT_EQ(after == before, !c.accepted) << c.name << ": only an accepted request changes the state";
  }
}

TEST(NvrState, AcceptedRequestsReadBackInTheAnswers) {
  NvrState s = Fresh();
  ASSERT_TRUE(ApplyRequest(s, 2525, Time("1", "2030-01-02 03:04:05", "-30", "03:05:07:02:00"), 1000));
  EXPECT_NE(TimeText(s, 1000).find("Time=\"2030-01-02 03:04:05\""), std::string::npos);
  // The clock is set at time 1000 and read at 1010, so ten seconds are added to 03:04:05. The
  // state must therefore keep the set time relative to the moment of setting, not as a fixed text.
  EXPECT_NE(TimeText(s, 1010).find("Time=\"2030-01-02 03:04:15\""), std::string::npos) << "the clock runs on";
  EXPECT_NE(TimeText(s, 1000).find("OffSet=\"-30\""), std::string::npos);
  ASSERT_TRUE(ApplyRequest(s, 3601, Record(2, std::string(336, '2')), 0));
  EXPECT_EQ(s.schedules[2], std::string(336, '2'));
  // A request naming channel 2 must leave its neighbour's schedule alone.
  EXPECT_NE(s.schedules[1], s.schedules[2]);
  ASSERT_TRUE(ApplyRequest(s, 2530, User(1, "bob"), 0));
  ASSERT_NE(FindLoginAccount(s, "bob"), nullptr);
  ASSERT_TRUE(ApplyRequest(s, 2530, User(2, "bob"), 0));
  EXPECT_EQ(FindLoginAccount(s, "bob"), nullptr);
}

TEST(NvrState, TheAccountListHasABound) {
  NvrState s = Fresh();
  // The names u0, u1 and so on are all new and short, so the loop can only end because the list is
  // full and not because of a duplicate or an overlong name. The built-in accounts count towards
  // the bound as well.
  int added = 0;
  while (ApplyRequest(s, 2530, User(1, "u" + std::to_string(added)), 0)) ++added;
  EXPECT_EQ(s.accounts.size(), static_cast<size_t>(kMaxAccounts));
}

TEST(NvrState, ExportedFilesAreImportedWithTheirSettings) {
  NvrState s = Fresh();
  std::string file = s.configFile;
  EXPECT_EQ(file, BuildConfigFile(s));
  size_t at = file.find("Language=\"0\"");
  // Replacing at npos would throw, so the test stops here if the setting is not in the file.
  ASSERT_NE(at, std::string::npos);
  file.replace(at, 14, "Language=\"2\"");
  // An element the recorder doesn't know must not make the import fail, and it must still be there
  // on the next export. That is why the imported text itself is kept and not rebuilt from the
  // settings.
  file.insert(file.find("</NvrConfig>"), "<Extra Kept=\"1\"/>\r\n");
  ASSERT_TRUE(ApplyConfigFile(s, file));
  EXPECT_EQ(s.language, "2");
  EXPECT_EQ(s.configFile, file) << "exported again as imported";
  NvrState before = s;
  // Starts from the file just accepted and spoils one value, so a single bad setting must be
  // enough to refuse the whole file.
  std::string refused = file;
  refused.replace(refused.find("StoragePolicy=\"0\""), 17, "StoragePolicy=\"7\"");
  for (const std::string& bad : {std::string("<Other/>"), std::string(), refused}) {
    EXPECT_FALSE(ApplyConfigFile(s, bad));
    // A refused import leaves both the stored file and the settings as they were.
    EXPECT_EQ(s.configFile, before.configFile);
    EXPECT_EQ(s.storagePolicy, before.storagePolicy);
  }
}

TEST(NvrState, FirmwareFilesAreRealGzipWithAVersionLine) {
  std::string version;
  // The large body shows that the version is found whatever follows it in the unpacked data.
  ASSERT_TRUE(ReadFirmwareVersion(MakeFirmware("V4.2.1", std::string(100000, 'z')), version));
  EXPECT_EQ(version, "V4.2.1");
  std::string good = MakeFirmware("V4.2.1", "x");
  // A complete gzip stream with bytes after its end is refused too, so the reader has to check
  // where the stream stops and not only that it unpacks.
  std::string trailing = good + "junk";
  // The rest are an empty file, plain text that is not gzip, a stream cut in half, and proper
  // streams whose version is empty or contains a space.
  for (const std::string& bad : {std::string(), std::string("VERSION=V4"), good.substr(0, good.size() / 2), trailing,
                                 MakeFirmware("", "x"), MakeFirmware("V 4", "x")})
    EXPECT_FALSE(ReadFirmwareVersion(bad, version));
}

// The maintenance page's exact command bodies, the time-zone value, and the
// readers of the devices' version and storage replies, hostile ones included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "settings/MaintReplies.h"
#include "tests/settings/MaintFuzzBody.h"
#include "tests/support/FuzzMutations.h"

using namespace maint;

// Checks the text the maintenance page sends and what it makes of the answers. The bodies are
// compared with whole literals, and TimeZoneValue runs under five TZ settings. Both parsers write
// through an output pointer, and the tests hand them a variable that already holds something, so a
// result left over from before shows up as a failure. The last test feeds mutated replies to the
// fuzz entry and checks no result, only that each call returns.
TEST(MaintBodies, AreByteExact) {
  std::tm t{};
  // A std::tm counts years from 1900 and months from 0, so 126 and 0 must come out as 202601.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 9;
  t.tm_hour = 7;
  t.tm_min = 5;
  t.tm_sec = 3;
  EXPECT_EQ(SetTimeBody(t, 1050), "<REQUEST_PARAM  Time=\"20260109 07:05:03\"  TimeZone=\"1050\" />");
  EXPECT_EQ(StorageBody(0), "<REQUEST_PARAM DevName = \"sd1\" />");
  EXPECT_EQ(StorageBody(1), "<REQUEST_PARAM DevName = \"sd2\" />");
  EXPECT_EQ(StorageBody(2), "<REQUEST_PARAM DevName = \"usb\" />");
}

TEST(MaintBodies, TimeZoneIsTheStandardOffsetEastPlus720) {
  const char* old = std::getenv("TZ");
  // setenv may invalidate the pointer getenv returned, so the text is copied first; old then only
  // tells whether TZ was set at all.
  const std::string saved = old ? old : "";
  // Each value is minutes east of UTC plus 720: New York is -300 + 720 = 420, Kolkata 330 + 720 =
  // 1050.
  struct Zone {
    const char* tz;
    long value;
  } zones[] = {
      {"Asia/Shanghai", 1200}, {"UTC", 720}, {"America/New_York", 420}, {"Asia/Kolkata", 1050}, {"Europe/Berlin", 780}};
  for (const Zone& z : zones) {
    // No tzset follows, so TimeZoneValue itself has to notice the new zone.
    setenv("TZ", z.tz, 1);
    EXPECT_EQ(TimeZoneValue(), z.value) << z.tz << " (summer time never counts)";
  }
  // An unset TZ is removed again rather than set to an empty string, which would not mean the
  // system's default zone.
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(MaintReplies, VersionByRootAndTheFamilyMark) {
  struct Case {
    const char* text;
    VersionReply verdict;
    const char* version;
    bool halden;
  } cases[] = {
      {"<RESPONSE_PARAM FileSystemVersion=\"V4.1.0\" />", VersionReply::Version, "V4.1.0", true},
      {"<RESPONSE_PARAM FileSystemVersion=\"v4.0.2\" SoftwareVersion=\"x\" />", VersionReply::Version, "v4.0.2", true},
      {"<SystemInfo SoftwareVersion=\"V3.2.9\" FileSystemVersion=\"V4\" />", VersionReply::Version, "V3.2.9", false},
      {"<RESPONSE_PARAM FileSystemVersion=\"4.0\" />", VersionReply::Version, "4.0", false},
      {"<RESPONSE_PARAM />", VersionReply::Version, "", false},
      {"<OTHER FileSystemVersion=\"V4.1\" />", VersionReply::OtherRoot, "", false},
      {"", VersionReply::Unparsable, "", false},
      {"<RESPONSE_PARAM FileSystemVersion=\"V4", VersionReply::Unparsable, "", false},
      {"<!DOCTYPE r [<!ENTITY v \"V4\">]><RESPONSE_PARAM FileSystemVersion=\"&v;\" />", VersionReply::Unparsable, "",
       false},
  };
  for (const Case& c : cases) {
    // Every row must replace this text, the unparsable ones with an empty string.
    std::string version = "stale";
    EXPECT_EQ(ParseVersionReply(c.text, &version), c.verdict) << c.text;
    EXPECT_EQ(version, c.version) << c.text;
    EXPECT_EQ(IsHaldenVersion(version), c.halden) << c.text;
  }
}

TEST(MaintReplies, StorageChildrenInOrderAtMostThree) {
  std::vector<StorageInfo> s;
  ASSERT_TRUE(
      ParseStorageReply("<RESPONSE_PARAM><A DevName=\"sd1\" Mounted=\"1\" Total=\"30\" Used=\"10\" Free=\"20\" "
                        "Percent=\"33\"/><B Mounted=\"0\"/><C/><D Total=\"9\"/></RESPONSE_PARAM>",
                        &s));
  ASSERT_EQ(s.size(), 3u) << "later children are ignored";
  EXPECT_EQ(s[0].devName, "sd1");
  EXPECT_EQ(s[0].percent, "33");
  EXPECT_EQ(s[1].mounted, "0");
  EXPECT_EQ(s[1].total, "") << "a missing attribute is empty";
  // The vector still holds three entries here, so a size of 1 proves that the parser clears it
  // first.
  ASSERT_TRUE(ParseStorageReply("<RESPONSE_PARAM><A Mounted=\"1\"/></RESPONSE_PARAM>", &s));
  EXPECT_EQ(s.size(), 1u);
  // Unlike the version reader, which has an OtherRoot verdict, this one reports success with an
  // empty list.
  ASSERT_TRUE(ParseStorageReply("<OTHER><A/></OTHER>", &s));
  EXPECT_TRUE(s.empty()) << "another root shows nothing";
  EXPECT_FALSE(ParseStorageReply("", &s));
  EXPECT_FALSE(ParseStorageReply("not xml", &s));
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<a>";
  EXPECT_FALSE(ParseStorageReply("<RESPONSE_PARAM>" + deep, &s)) << "the gate refuses the nesting";
}

TEST(MaintReplies, FuzzEntrySurvivesSeedsAndMutations) {
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "<RESPONSE_PARAM>";
  const std::vector<std::string> seeds = {
      "",
      "<RESPONSE_PARAM FileSystemVersion=\"V4.1.0\" />",
      "<SystemInfo SoftwareVersion=\"v4\" />",
      "<RESPONSE_PARAM><STORAGE DevName=\"sd1\" Mounted=\"1\" Total=\"30436\" Used=\"1200\" Free=\"29236\" "
      "Percent=\"4\" /><STORAGE DevName=\"usb\" Mounted=\"0\" Total=\"0\" /></RESPONSE_PARAM>",
      deep,
      "<?xml version=\"1.0\" encoding=\"gb2312\"?><RESPONSE_PARAM FileSystemVersion=\"\xB0\xE6\" />",
  };
  kavo::test::RunMutatedSeeds(
      seeds, 1012, 20000,
      [](const std::string& input) {
        // Pointer and size go together, so a mutation containing a zero byte is not cut short.
        maint_fuzz::RepliesOne(reinterpret_cast<const uint8_t*>(input.data()), input.size());
      },
      "<>/=\" RESPONSE_PARAM");
}

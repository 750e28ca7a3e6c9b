// devsim's decoder reads play lists with its own scanner: what the client
// builds parses back to the same values, and malformed or oversized lists
// are refused with a reason.
#include <gtest/gtest.h>

#include "sys/TextCodec.h"
#include "tools/devsim/SimDecoder.h"
#include "wallmap/PlayList.h"

// Feeds ParsePlayList both with text from the client's own builder and with hand-written lists.
// The first test is a round trip: special characters are escaped by BuildCameraPlayList and must
// come back unchanged. The second is a table of lists, each with the expected verdict, where the
// error text has to be filled exactly when a list is refused. A change to the format on either
// side therefore shows up here.
TEST(SimDecoderParse, WhatTheClientBuildsParsesBackUnescaped) {
  DevInfo cam = MakeZeroDevInfo();
  kavo::CopyField(cam.DevName, "cam");
  kavo::CopyField(cam.IPAddr, "127.0.0.9");
  // Holds all five characters that have a special meaning in XML, including the apostrophe, which
  // the builder leaves unescaped.
  kavo::CopyField(cam.LoginName, "u<&>\"'");
  kavo::CopyField(cam.LoginPsw, "p\"<&w");
  cam.DevType = 1;
  cam.VideoPort = 8554;
  cam.RtpOverRtsp = 1;
  cam.PtzPort = 34567;
  std::vector<SimPlayScheme> schemes;
  std::string error;
  ASSERT_TRUE(ParsePlayList(playlist::BuildCameraPlayList({cam}, "cam"), schemes, &error)) << error;
  ASSERT_EQ(schemes.size(), 1u);
  EXPECT_EQ(schemes[0].mode, "0");
  EXPECT_EQ(schemes[0].playTime, "30");
  ASSERT_EQ(schemes[0].entries.size(), 1u);
  const SimPlayEntry& e = schemes[0].entries[0];
  EXPECT_EQ(e.user, "u<&>\"'");
  EXPECT_EQ(e.password, "p\"<&w");
  EXPECT_EQ(e.url, "rtsp://127.0.0.9:8554/mpeg4");
  EXPECT_EQ(e.overTcp, 1);
  EXPECT_EQ(e.ptzPort, 34567);
  // A one-camera list has no PlayIndex attribute, and a missing one is read as 0.
  EXPECT_EQ(e.playIndex, 0);
}

TEST(SimDecoderParse, MalformedListsAreRefused) {
  // Url is the only attribute given, and the second case accepts this entry, so the others are
  // optional.
  const std::string entry = "<PlayEntry Url=\"rtsp://127.0.0.1/x\" />";
  struct Case {
    std::string text;
    bool ok;
  };
  // The first two cases are accepted: a list without schemes, and attributes in single quotes. The
  // size cases go just past their limits: a value one character too long, and blanks that fill the
  // whole byte limit before the tags are added.
  const std::vector<Case> cases = {
      {"<PlayListConfig></PlayListConfig>", true},
      {"<PlayListConfig><SchemeEntry SchemeMode='1' PlayTime='5'>" + entry + "</SchemeEntry></PlayListConfig>", true},
      {"", false},
      {"<PlayListConfig>", false},
      {"<PlayListConfig><SchemeEntry>" + entry + "</PlayListConfig>", false},
      {"<PlayListConfig>" + entry + "</PlayListConfig>", false},  // an entry outside a scheme
      {"<PlayListConfig><SchemeEntry><PlayEntry PlayIndex=\"1\" /></SchemeEntry></PlayListConfig>", false},  // no Url
      {"<PlayListConfig><SchemeEntry><PlayEntry Url=\"a&bogus;\" /></SchemeEntry></PlayListConfig>", false},
      {"<PlayListConfig><SchemeEntry><PlayEntry Url=\"a\" Url=\"b\" /></SchemeEntry></PlayListConfig>", false},
      {"<PlayListConfig><SchemeEntry><PlayEntry Url=x /></SchemeEntry></PlayListConfig>", false},
      {"<PlayListConfig><SchemeEntry><PlayEntry Url=\"a<b\" /></SchemeEntry></PlayListConfig>", false},
      {"<PlayListConfig>text</PlayListConfig>", false},
      {"<PlayListConfig></PlayListConfig><PlayListConfig></PlayListConfig>", false},
      {"<PlayListConfig><SchemeEntry><PlayEntry Url=\"" + std::string(kMaxPlayValue + 1, 'u') +
           "\" /></SchemeEntry></PlayListConfig>",
       false},
      {"<PlayListConfig>" + std::string(kMaxPlayListBytes, ' ') + "</PlayListConfig>", false},
  };
  for (const Case& c : cases) {
    // New objects for each case, so an error text from the case before cannot satisfy the check.
    std::vector<SimPlayScheme> schemes;
    std::string error;
    EXPECT_EQ(ParsePlayList(c.text, schemes, &error), c.ok) << c.text.substr(0, 120);
    EXPECT_EQ(error.empty(), c.ok) << c.text.substr(0, 120);
  }
  std::string many = "<PlayListConfig><SchemeEntry>";
  // The loop runs up to and including kMaxPlayEntries, which makes one entry more than allowed.
  // The call below passes a null error pointer, so the reason is optional for the caller.
  for (size_t i = 0; i <= kMaxPlayEntries; ++i) many += entry;
  std::vector<SimPlayScheme> schemes;
  EXPECT_FALSE(ParsePlayList(many + "</SchemeEntry></PlayListConfig>", schemes, nullptr)) << "17 entries in one scheme";
}

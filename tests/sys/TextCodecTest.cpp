#include <gtest/gtest.h>

#include <cstring>

#include "sys/TextCodec.h"

namespace {

TEST(TextCodec, GbkRoundTripsThroughUtf8) {
  const std::string utf8 = "张三 Camera-01";
  std::string gbk;
  ASSERT_TRUE(kavo::Utf8ToGbk(utf8, gbk));
  EXPECT_EQ(gbk, "\xD5\xC5\xC8\xFD Camera-01");
  std::string back;
  ASSERT_TRUE(kavo::GbkToUtf8(gbk, back));
  EXPECT_EQ(back, utf8);
  EXPECT_EQ(kavo::FromGbk(gbk), QString::fromUtf8(utf8.c_str()));
}

TEST(TextCodec, StrictConversionRefusesInvalidInputAndLeavesOutputAlone) {
  std::string out = "kept";
  EXPECT_FALSE(kavo::Utf8ToGbk("\xFF\xFE", out));
  EXPECT_EQ(out, "kept");
  EXPECT_EQ(kavo::GbkToUtf8(std::string_view("a\xFF")), "a?");
}

struct CopyCase {
  const char* src;
  size_t size;
  const char* expected;
  bool complete;
};

TEST(TextCodec, CopyTextNeverOverflowsNorSplitsACharacter) {
  const CopyCase cases[] = {
      {"abc", 8, "abc", true},
      {"abcdefgh", 4, "abc", false},
      {"\xD5\xC5\xC8\xFD", 4, "\xD5\xC5", false},  // the second character would be split
      {"a\xD5\xC5", 3, "a", false},
      {"a\xD5\xC5", 4, "a\xD5\xC5", true},
      {"", 1, "", true},
  };
  for (const CopyCase& c : cases) {
    char field[16];
    std::memset(field, 'X', sizeof field);
    EXPECT_EQ(kavo::CopyText(field, c.size, c.src), c.complete) << c.src;
    EXPECT_STREQ(field, c.expected);
    EXPECT_EQ(field[c.size], 'X') << "wrote past the field";
  }
}

TEST(TextCodec, CopyFieldTakesQStringAsGbk) {
  char name[5];
  EXPECT_FALSE(kavo::CopyField(name, QString::fromUtf8("张三李")));
  EXPECT_STREQ(name, "\xD5\xC5\xC8\xFD");
}

// The one rule every GBK walk of the program uses.
TEST(TextCodec, GbkCharacterLengths) {
  const struct {
    std::string text;
    size_t at, length;
  } cases[] = {
      {"\xB4\xF3", 0, 2},  // a double-byte character
      {"\x81\x40", 0, 2},  // the lowest lead byte
      {"\xFE\xFE", 0, 2},  // the highest
      {"\x80"
       "a",
       0, 1},  // 0x80 stands alone: the letter after it is its own
      {"\xFF"
       "a",
       0, 1},
      {"a\xB4", 1, 1},                   // a lead byte at the end has nothing to pair with
      {std::string("\xB4\0", 2), 0, 1},  // nor before the terminator
      {"ab", 0, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(kavo::GbkCharLength(c.text, c.at), c.length) << c.at << " in " << c.text.size();
  EXPECT_EQ(kavo::GbkPrefixLength("\x80"
                                  "abc",
                                  2),
            2u)
      << "0x80 does not swallow the letter after it";
  char field[3];
  EXPECT_FALSE(kavo::CopyText(field, sizeof field, "a\xB4\xF3"));
  EXPECT_STREQ(field, "a") << "never half a character";
}

}  // namespace

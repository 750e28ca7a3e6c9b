/*
 * Checks Base64 in both directions, through the string calls and the raw buffer call, and that a
 * failed decode leaves its output alone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/CBase64.h"

namespace {

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (auto [plain, encoded] : vectors) {
    EXPECT_EQ(CBase64::Encode(plain), encoded);
    std::string back;
    ASSERT_TRUE(CBase64::Decode(encoded, back)) << encoded;
    EXPECT_EQ(back, plain);
  }
}

TEST(Base64, EncodeWritesTerminatorAndReturnsLength) {
  const unsigned char bytes[] = {0x00, 0xFF, 0x10, 0x80};
  // Four bytes make two groups, so 8 characters plus the terminator. The X filling would expose a
  // missing terminator.
  char out[9];
  std::memset(out, 'X', sizeof out);
  EXPECT_EQ(CBase64::Encode(bytes, out, 4), 8);
  EXPECT_STREQ(out, "AP8QgA==");
}

TEST(Base64, MalformedInputIsAnError) {
  // Wrong padding, foreign characters, blanks and data after padding are all refused.
  for (const char* bad : {"Zg=", "Zg===", "Z===", "Zm9v!A==", "Zg==Zg==", "Zm 9v", "=Zg="}) {
    std::string out = "untouched";
    EXPECT_FALSE(CBase64::Decode(bad, out)) << bad;
    EXPECT_EQ(out, "untouched");
  }
}

}  // namespace

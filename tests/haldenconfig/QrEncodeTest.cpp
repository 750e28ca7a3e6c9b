// The QR Code encoder checked by a real decoder: every symbol is written as
// a picture with a quiet zone and read back with zbarimg, across the four
// modes, the three version groups and the capacity limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "haldenconfig/QrEncode.h"
#include "haldenconfig/QrEncodeStages.h"
#include "haldenconfig/QrPicture.h"
#include "tests/support/TestSupport.h"

using halden::QR_Encode;
using halden::QrSymbol;

namespace {

// What zbarimg reads from the symbol; "" when it finds none.
std::string Decode(const QrSymbol& s, int scale = 4) {
  static int counter = 0;
  std::string path = kavo::test::HomeDir() + "qr" + std::to_string(++counter) + ".pgm";
  kavo::test::WriteFile(path, halden::QrToPgm(s, scale));
  int status = -1;
  std::string out = kavo::test::RunCommand("zbarimg --nodbus -q --raw -Sbinary '" + path + "'", &status);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return status == 0 ? out : "";
}

std::string Repeat(const std::string& unit, size_t length) {
  std::string out;
  while (out.size() < length) out += unit;
  return out.substr(0, length);
}

struct Case {
  const char* name;
  std::string text;
  int version;
};

}  // namespace

class QrEncode : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (kavo::test::RunCommand("command -v zbarimg").empty()) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
  }
  QrSymbol symbol;
};

TEST_F(QrEncode, SymbolsOfEveryModeAndVersionGroupDecodeToTheirText) {
  const Case cases[] = {
      {"16 alphanumerics fit version 1", "HTTP://A.B/C:123", 1},
      {"17 alphanumerics need version 2", "HTTP://A.B/C:1234", 2},
      {"one digit", "7", 1},
      {"numeric", Repeat("0123456789", 100), 0},
      {"a lower-case link in byte mode", "http://app.example.test/app/get.html?pkgname=x&ch=1", 0},
      {"200 bytes need version 12", Repeat("abcdefghij", 200), 12},
      {"digits inside bytes", "ab1cd12ef123gh1234567890123ij", 0},
      {"letters then digits", "ABCDEF0123456789012345678901234567890", 0},
      {"every byte value but zero",
       [] {
         std::string all;
         for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
         return all;
       }(),
       0},
      {"third version group", Repeat("The quick brown fox. ", 800), 0},
      {"the largest symbol", Repeat("z", 1663), 40},
  };
  for (const Case& c : cases) {
    ASSERT_NE(QR_Encode(c.text.c_str(), symbol), 0) << c.name;
    EXPECT_EQ(symbol.nSize, 17 + 4 * symbol.nVersion) << c.name;
    if (c.version) {
      EXPECT_EQ(symbol.nVersion, c.version) << c.name;
    }
    EXPECT_EQ(Decode(symbol, symbol.nSize > 100 ? 3 : 4), c.text) << c.name << ", version " << symbol.nVersion;
  }
}

TEST_F(QrEncode, KanjiCharactersAreEncodedInTheirOwnMode) {
  // Six Shift JIS characters.
  const std::string kanji = "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x95\xb6\x8e\x9a";
  ASSERT_NE(QR_Encode(kanji.c_str(), symbol), 0);
  int kanjiVersion = symbol.nVersion;
  EXPECT_EQ(Decode(symbol), kanji) << "the decoder gives the Shift JIS bytes back";
  // Six characters fit version 1 either way; in a longer text the mode
  // decides the version.
  std::string many = Repeat(kanji, 240);
  ASSERT_NE(QR_Encode(many.c_str(), symbol), 0);
  std::string manyBytes = Repeat("\xa1\xa1", 240);  // the same length in bytes, not Kanji
  QrSymbol asBytes;
  ASSERT_NE(QR_Encode(manyBytes.c_str(), asBytes), 0);
  EXPECT_LT(symbol.nVersion, asBytes.nVersion) << "13 bits a character, not 16";
  EXPECT_EQ(kanjiVersion, 1);
  EXPECT_EQ(Decode(symbol), many);
  const std::string mixed = "ID:" + kanji + "abc123" + kanji + "\x81";  // a lone lead byte at the end is a byte
  ASSERT_NE(QR_Encode(mixed.c_str(), symbol), 0);
  EXPECT_EQ(Decode(symbol), mixed);
}

TEST_F(QrEncode, EmptyAndOversizedTextsAreRefused) {
  symbol.nVersion = -5;
  EXPECT_EQ(QR_Encode("", symbol), 0);
  EXPECT_EQ(QR_Encode(nullptr, symbol), 0);
  EXPECT_EQ(QR_Encode(Repeat("z", 1664).c_str(), symbol), 0) << "one byte beyond version 40 at level Q";
  EXPECT_EQ(QR_Encode(Repeat("7", 4000).c_str(), symbol), 0);
  EXPECT_EQ(symbol.nVersion, -5) << "a failure leaves the symbol alone";
  EXPECT_NE(QR_Encode(Repeat("7", 3993).c_str(), symbol), 0) << "the numeric capacity of version 40 at level Q";
  EXPECT_EQ(symbol.nVersion, 40);
}

TEST_F(QrEncode, TheSameTextGivesTheSameSymbolAndOnlyTwoValues) {
  const std::string link = "http://app.example.test/app/get.html?pkgname=com.vendari.app.vendari&ch=7&q.php?s=" +
                           Repeat("Ab9-_", 52);
  ASSERT_NE(QR_Encode(link.c_str(), symbol), 0);
  QrSymbol again;
  ASSERT_NE(QR_Encode(link.c_str(), again), 0);
  EXPECT_EQ(symbol.nVersion, again.nVersion);
  EXPECT_EQ(symbol.nMask, again.nMask);
  EXPECT_EQ(std::memcmp(symbol.nModules, again.nModules, sizeof symbol.nModules), 0);
  for (int r = 0; r < symbol.nSize; ++r) {
    for (int c = 0; c < symbol.nSize; ++c) {
      unsigned char v = symbol.nModules[r * halden::kQrMaxSize + c];
      ASSERT_TRUE(v == halden::kQrDark || v == halden::kQrLight);
    }
  }
  // Finder patterns in three corners, with their light separators.
  const int n = symbol.nSize;
  auto at = [&](int r, int c) { return symbol.nModules[r * halden::kQrMaxSize + c]; };
  for (auto [r, c] : {std::pair{0, 0}, std::pair{0, n - 7}, std::pair{n - 7, 0}}) {
    EXPECT_EQ(at(r, c), halden::kQrDark);
    EXPECT_EQ(at(r + 3, c + 3), halden::kQrDark);
    EXPECT_EQ(at(r + 1, c + 1), halden::kQrLight);
  }
  EXPECT_EQ(at(7, 7), halden::kQrLight);
  EXPECT_EQ(Decode(symbol), link);
}

TEST(QrSegments, NeighboursMergeWhereOneSegmentCostsNoMore) {
  struct Row {
    const char* text;
    int group;
    const char* modes;
  } rows[] = {
      {"HELLO123", 0, "A"},               // 65 bits apart, 57 as letters
      {"0123456789ABC", 0, "NA"},         // 78 apart, 85 as letters
      {"abc1def", 0, "B"},                // the bytes on both sides join: 90 apart, 68 merged
      {"abc0123456789012def", 0, "BNB"},  // 16 digits are cheaper on their own
      {"a12", 0, "B"},                    // 41 apart, 36 merged
      {"ab12345678", 0, "BN"},            // 69 apart, 92 merged
      {"ab12345678", 1, "BN"},            // the longer byte count of group 2 makes no difference here
      {"abc12def", 1, "B"},               // 2 digits beside bytes
      {"\x93\xfa"
       "a",
       0, "KB"},         // Kanji is never folded
      {"\x81", 0, "B"},  // a lead byte without its second byte
      {"", 0, ""},
  };
  for (const Row& r : rows) EXPECT_EQ(halden::qr::SegmentModes(r.text, r.group), r.modes) << r.text;
}

TEST(QrStages, TheWorkedExampleHelloWorldGivesTheStandardsCodewords) {
  unsigned char codewords[halden::kQrMaxCodewords + 1024];
  int version = 0, count = 0;
  ASSERT_TRUE(halden::qr::Codewords("HELLO WORLD", version, codewords, count));
  EXPECT_EQ(version, 1);
  const std::vector<int> expected = {32,  91, 11, 120, 209, 114, 220, 77, 67, 64, 236, 17,  236,  // data
                                     168, 72, 22, 82,  217, 54,  156, 0,  46, 15, 180, 122, 16};  // error correction
  EXPECT_EQ(std::vector<int>(codewords, codewords + count), expected);
}

TEST(QrStages, TheFormatInformationSaysLevelQAndTheChosenMaskTwice) {
  for (const char* text :
       {"HELLO WORLD", "http://app.example.test/app/get.html?ch=1", "0123456789012345678901234567"}) {
    QrSymbol s;
    long scores[8];
    ASSERT_TRUE(halden::qr::MaskScores(text, scores, s));
    const int n = s.nSize;
    auto dark = [&](int r, int c) { return s.nModules[r * halden::kQrMaxSize + c] == halden::kQrDark ? 1 : 0; };
    int first = 0, second = 0;
    for (int i = 0; i <= 5; ++i) first |= dark(i, 8) << i;
    first |= dark(7, 8) << 6 | dark(8, 8) << 7 | dark(8, 7) << 8;
    for (int i = 9; i < 15; ++i) first |= dark(8, 14 - i) << i;
    for (int i = 0; i < 8; ++i) second |= dark(8, n - 1 - i) << i;
    for (int i = 8; i < 15; ++i) second |= dark(n - 15 + i, 8) << i;
    EXPECT_EQ(first, second) << text;
    int format = first ^ 0x5412;
    EXPECT_EQ(format >> 13, 3) << "level Q";
    EXPECT_EQ((format >> 10) & 7, s.nMask) << text;
    EXPECT_EQ(dark(n - 8, 8), 1) << "the dark module";
    // The lowest score wins, the lower mask number on a tie.
    for (int m = 0; m < 8; ++m) {
      EXPECT_GE(scores[m], scores[s.nMask]) << text << " mask " << m;
      if (m < s.nMask) {
        EXPECT_GT(scores[m], scores[s.nMask]) << text << " mask " << m;
      }
    }
  }
}

TEST(QrStages, PenaltyRulesOnSmallFixtures) {
  auto line = [](const char* pattern) {  // 'D' dark, anything else light
    std::vector<unsigned char> out;
    for (const char* p = pattern; *p; ++p) out.push_back(*p == 'D' ? halden::kQrDark : halden::kQrLight);
    return out;
  };
  struct Row {
    const char* pattern;
    long score;
  } rows[] = {
      {"DDDDDDD", 5},          // a run of 7: 3 + 2
      {"DDDDDL", 3},           // a run of exactly 5
      {"DDDDLDDDD", 0},        // runs of 4 score nothing
      {"DDLDLDDDLDLLLL", 40},  // 1:1:3:1:1 with four light after, a dark module before
      {"DDLLLLDLDDDLDD", 40},  // four light before, none after
      {"DLDDDLD", 80},         // the area around the line counts as light on both sides
      {"DLLLDLDDDLDD", 0},     // three light before and none after are not enough
  };
  for (const Row& r : rows) {
    std::vector<unsigned char> l = line(r.pattern);
    EXPECT_EQ(halden::qr::LinePenalty(l.data(), 1, static_cast<int>(l.size())), r.score) << r.pattern;
  }
  unsigned char one[3 * 3] = {0, 0, 255, 0, 0, 0, 255, 0, 255};
  EXPECT_EQ(halden::qr::BlockPenalty(one, 3, 3), 3);
  unsigned char overlapping[3 * 3] = {0, 0, 0, 0, 0, 0, 255, 255, 255};
  EXPECT_EQ(halden::qr::BlockPenalty(overlapping, 3, 3), 3 + 3);
  unsigned char single[2 * 2] = {0, 0, 0, 0};
  EXPECT_EQ(halden::qr::BlockPenalty(single, 2, 2), 3);
  struct Share {
    long dark, total, score;
  } shares[] = {{50, 100, 0}, {54, 100, 0},    {55, 100, 10}, {45, 100, 10},
                {46, 100, 0}, {100, 100, 100}, {0, 100, 100}, {61, 100, 20}};
  for (const Share& s : shares)
    EXPECT_EQ(halden::qr::BalancePenalty(s.dark, s.total), s.score) << s.dark << "/" << s.total;
}

// The reference encoder of Debian's qrencode picks the same version at level Q.
TEST(QrReference, TheSmallestVersionIsTheOneAReferenceEncoderPicks) {
  if (kavo::test::RunCommand("command -v qrencode").empty()) GTEST_SKIP() << "qrencode is not installed";
  const std::string texts[] = {
      "HTTP://A.B/C:123",
      "HTTP://A.B/C:1234",
      Repeat("abcdefghij", 200),
      Repeat("0123456789", 100),
      "http://app.example.test/app/get.html?pkgname=com.vendari.app.vendari&ch=7&q.php?s=" + Repeat("Ab9-_", 52),
      Repeat("z", 1663),
      Repeat("ABCDEFGH", 300),
  };
  for (const std::string& text : texts) {
    QrSymbol symbol;
    ASSERT_NE(QR_Encode(text.c_str(), symbol), 0);
    std::string path = kavo::test::HomeDir() + "reference.txt";
    kavo::test::WriteFile(path, text);
    std::string ascii = kavo::test::RunCommand("qrencode -l Q -m 0 -t ASCII -r '" + path + "'");
    int lines = 0;
    for (char c : ascii) lines += c == '\n';
    EXPECT_EQ(lines, symbol.nSize) << text.substr(0, 40);
  }
}

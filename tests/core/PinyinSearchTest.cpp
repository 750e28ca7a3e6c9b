#include <gtest/gtest.h>

#include "core/PinyinSearch.h"
#include "sys/TextCodec.h"

namespace {

// Fixtures are real names converted to GBK the way the files hold them.
std::string Gbk(const char* utf8) {
  std::string out;
  EXPECT_TRUE(kavo::Utf8ToGbk(utf8, out)) << utf8;
  return out;
}

struct MatchCase {
  const char* text;
  const char* pattern;
  bool expected;
};

TEST(PinyinSearch, InitialsWildcardsAndCases) {
  const MatchCase cases[] = {
      {"张三摄像机", "zs", true},
      {"张三摄像机", "ZS", true},
      {"张三摄像机", "zx", false},
      {"Camera", "c", true},
      {"camera", "C", true},
      {"大门01", "*01", true},
      {"大门02", "*01", false},
      {"大门01号", "*01*", true},
      {"01号", "*01*", false},    // nothing before the digits
      {"大门01", "*01*", false},  // nothing after them
      {"ab", "ab*b", true},       // head and tail overlap
      {"abc", "a**c", false},
      {"任何", "***", false},
      {"任何", "*", true},
      {"任何", "**", true},
      {"", "", false},
      {"张三", "", true},
      {"张三", "张", true},
      {"张三", "李", false},
      {"张三", "张s", true},
      {"门卫室", "mws", true},
  };
  for (const MatchCase& c : cases)
    EXPECT_EQ(MatchPinyinFilter(Gbk(c.text), Gbk(c.pattern), FALSE, '*') != 0, c.expected)
        << c.text << " ~ " << c.pattern;
}

TEST(PinyinSearch, CorrectedBoundariesFollowGb2312Order) {
  // 击 (ji) opens the j range and 拿 (na) the n range; the characters just
  // before them are still h and m.
  const std::pair<const char*, char> chars[] = {
      {"击", 'j'}, {"基", 'j'}, {"祸", 'h'}, {"惑", 'h'}, {"拿", 'n'}, {"哪", 'n'}, {"穆", 'm'}, {"募", 'm'},
  };
  for (auto [ch, initial] : chars) {
    std::string g = Gbk(ch);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_TRUE(GetPinyinInitial(g[0], g[1], initial)) << ch;
  }
  EXPECT_TRUE(MatchPinyinFilter(Gbk("击剑馆"), "jjg", FALSE, '*'));
  EXPECT_TRUE(MatchPinyinFilter(Gbk("拿铁店"), "ntd", FALSE, '*'));
}

TEST(PinyinSearch, LevelTwoCharactersMatchOnlyThemselves) {
  std::string rare = Gbk("亍");  // GB2312 level 2: no initial
  EXPECT_FALSE(MatchPinyinFilter(rare, "c", FALSE, '*'));
  EXPECT_TRUE(MatchPinyinFilter(rare, rare, FALSE, '*'));
}

TEST(PinyinSearch, SubstringModeAndMbcsHelpers) {
  EXPECT_TRUE(MatchPinyinFilter(Gbk("一号大门"), "dm", TRUE, '*'));
  EXPECT_FALSE(MatchPinyinFilter(Gbk("一号大门"), "dm", FALSE, '*'));
  EXPECT_FALSE(MatchPinyinFilter("abc", "a", FALSE, static_cast<char>(0xB0)));
  EXPECT_EQ(GetMbcsCharCount(Gbk("张三ab")), 4);
  EXPECT_EQ(GetMbcsCharCount(""), 0);
  EXPECT_EQ(MbcsLeft(Gbk("张三ab"), 1), Gbk("张"));
  EXPECT_EQ(MbcsLeft(Gbk("张三ab"), 9), Gbk("张三ab"));
  EXPECT_EQ(MbcsLeft("ab", 0), "");
}

}  // namespace

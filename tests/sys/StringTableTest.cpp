#include <gtest/gtest.h>

#include <QStringList>
#include <cstdio>

#include <map>
#include <sstream>
#include <string>

#include "sys/AppPaths.h"
#include "sys/StringTable.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TextScripts.h"

namespace {

class StringTableTest : public ::testing::Test {
 protected:
  void TearDown() override { kavo::SelectLanguage(0); }
};

TEST_F(StringTableTest, BuiltInChineseAndEnglish) {
  kavo::SelectLanguage(0);
  EXPECT_EQ(LoadString(228), QString::fromUtf8("该程序正在运行中..."));
  EXPECT_EQ(LoadStringA(228), std::string("\xB8\xC3\xB3\xCC\xD0\xF2\xD5\xFD\xD4\xDA\xD4\xCB\xD0\xD0\xD6\xD0..."));
  kavo::SelectLanguage(1);
  EXPECT_EQ(LoadString(228), QStringLiteral("The program is running..."));
  kavo::SelectLanguage(2);
  EXPECT_EQ(LoadString(228), QString::fromUtf8("該程式正在執行中..."));
  EXPECT_TRUE(LoadString(999999).isEmpty());
}

// Language files ship with the program: one in the data folder, which a
// user can write to, is not read.
TEST_F(StringTableTest, LanguageFileReplacesTextsAndFallsBackToChinese) {
  kavo::test::WriteFile(kavo::DataPath("TolkaRS.txt"), "# Russian\n228\tподмена\r\n");
  const std::string shipped = kavo::ProgramDir() + "TolkaRS.txt";
  kavo::test::WriteFile(shipped, "# Russian\n228\tПрограмма уже запущена\r\n");
  EXPECT_TRUE(kavo::SelectLanguage(3));
  std::remove(shipped.c_str());
  std::remove(kavo::DataPath("TolkaRS.txt").c_str());
  EXPECT_EQ(LoadString(228), QString::fromUtf8("Программа уже запущена"));
  EXPECT_EQ(kavo::SelectedLanguage(), 3);
}

TEST_F(StringTableTest, MissingLanguageFileKeepsTheBuiltInTexts) {
  EXPECT_FALSE(kavo::SelectLanguage(6));
  EXPECT_EQ(LoadString(228), QString::fromUtf8("该程序正在运行中..."));
}

}  // namespace

namespace kavo {
extern const char* const kBuiltinStringTables[];
extern const int kBuiltinStringTableCount;
}  // namespace kavo

// Every subsystem adds its own table: one number must never carry two
// different texts, or whichever table loads last decides what a page says.
TEST(BuiltinStringTables, EveryNumberHasOneText) {
  std::map<std::string, std::string> texts;
  for (int t = 0; t < kavo::kBuiltinStringTableCount; ++t) {
    std::istringstream lines(kavo::kBuiltinStringTables[t]);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.empty() || line[0] == '#') continue;
      const std::string id = line.substr(0, line.find('\t'));
      auto [it, added] = texts.emplace(id, line);
      EXPECT_TRUE(added || it->second == line)
          << "string " << id << ": \"" << it->second << "\" and \"" << line << "\"";
    }
  }
  EXPECT_GT(texts.size(), 500u);
}

// Every text of the program has its English and its Traditional Chinese
// form: an id a language lacks would show the Simplified Chinese text.
TEST(BuiltinStringTables, EveryNumberHasAnEnglishAndATraditionalChineseText) {
  std::map<UINT, QString> chinese;
  for (int t = 0; t < kavo::kBuiltinStringTableCount; ++t)
    for (const auto& [id, text] : kavo::ParseStringLines(QString::fromUtf8(kavo::kBuiltinStringTables[t])))
      chinese[id] = text.section('\t', 0, 0);
  ASSERT_GT(chinese.size(), 500u);
  QStringList untranslated, cjkInEnglish, simplifiedInTraditional;
  kavo::SelectLanguage(1);
  for (const auto& [id, zh] : chinese) {
    const QString en = LoadString(id);
    if (en.trimmed().isEmpty() || (en == zh && kavo::test::HasCjk(zh))) untranslated << QString::number(id);
    else if (kavo::test::HasCjk(en)) cjkInEnglish << QString("%1 \"%2\"").arg(id).arg(en);
  }
  kavo::SelectLanguage(2);
  for (const auto& [id, zh] : chinese) {
    const QString tc = LoadString(id);
    const QString simplified = kavo::test::SimplifiedOnlyCharacters(tc);
    if (tc.trimmed().isEmpty()) untranslated << QString("%1 (Traditional)").arg(id);
    else if (!simplified.isEmpty()) simplifiedInTraditional << QString("%1 \"%2\" (%3)").arg(id).arg(tc, simplified);
  }
  kavo::SelectLanguage(0);
  EXPECT_TRUE(untranslated.isEmpty()) << untranslated.join(", ").toStdString();
  EXPECT_TRUE(cjkInEnglish.isEmpty()) << cjkInEnglish.join("\n").toStdString();
  EXPECT_TRUE(simplifiedInTraditional.isEmpty()) << simplifiedInTraditional.join("\n").toStdString();
}

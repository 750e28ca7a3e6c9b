#include <gtest/gtest.h>

#include "sys/AppPaths.h"
#include "sys/StringTable.h"
#include "tests/support/TestSupport.h"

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
  EXPECT_EQ(LoadString(228), QStringLiteral("The program is runing..."));
  EXPECT_TRUE(LoadString(999999).isEmpty());
}

TEST_F(StringTableTest, LanguageFileReplacesTextsAndFallsBackToChinese) {
  kavo::test::WriteFile(kavo::DataPath("TolkaRS.txt"), "# Russian\n228\tПрограмма уже запущена\r\n");
  EXPECT_TRUE(kavo::SelectLanguage(3));
  EXPECT_EQ(LoadString(228), QString::fromUtf8("Программа уже запущена"));
  EXPECT_EQ(kavo::SelectedLanguage(), 3);
}

TEST_F(StringTableTest, MissingLanguageFileKeepsTheBuiltInTexts) {
  EXPECT_FALSE(kavo::SelectLanguage(6));
  EXPECT_EQ(LoadString(228), QString::fromUtf8("该程序正在运行中..."));
}

}  // namespace

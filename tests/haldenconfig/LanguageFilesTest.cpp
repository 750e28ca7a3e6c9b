// The library's language files as they ship beside the program: every text
// the library has built in has its English and its Traditional Chinese form.
#include <gtest/gtest.h>

#include <QStringList>

#include <map>

#include "haldenconfig/HaldenStrings.h"
#include "sys/AppPaths.h"
#include "sys/StringTable.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TextScripts.h"

namespace halden {
// The array is declared without a bound, so its length can't be taken here; the count beside it is
// what limits the loop in the test.
extern const char* const kBuiltinStringTables[];
extern const int kBuiltinStringTableCount;
}  // namespace halden

namespace {

// Looks in the directory of the running test program. The cut keeps the last slash, so "/a/b/test"
// gives "/a/b/" plus the name; a path without a slash gives the bare name, because npos + 1 is 0.
std::map<UINT, QString> ShippedFile(const char* name) {
  const std::string exe = kavo::ExecutablePath();
  const std::string path = exe.substr(0, exe.rfind('/') + 1) + name;
  return kavo::ParseStringLines(QString::fromUtf8(kavo::test::ReadFile(path)));
}

TEST(HaldenLanguageFiles, EveryBuiltInNumberHasAnEnglishAndATraditionalChineseText) {
  std::map<UINT, QString> builtin;
  // The tables are merged into one map. A number found in two tables is kept once, with the later
  // text, which does no harm because the checks below use just the number.
  for (int t = 0; t < halden::kBuiltinStringTableCount; ++t)
    for (const auto& [id, text] : kavo::ParseStringLines(QString::fromUtf8(halden::kBuiltinStringTables[t])))
      builtin[id] = text;
  // Guards the loop below: if the tables failed to parse, the map would be empty and no missing
  // text could be reported.
  ASSERT_GT(builtin.size(), 200u);
  const std::map<UINT, QString> english = ShippedFile("HaldenLANG_EN.txt");
  const std::map<UINT, QString> traditional = ShippedFile("HaldenLANG_TW.txt");
  QStringList missing, cjkInEnglish, simplifiedInTraditional, unknown;
  for (const auto& [id, zh] : builtin) {
    auto en = english.find(id), tc = traditional.find(id);
    // A text of nothing but blanks counts as missing, and the script check runs just on texts that
    // exist, so one number gives at most one English complaint.
    if (en == english.end() || en->second.trimmed().isEmpty()) missing << QString("%1 English").arg(id);
    else if (kavo::test::HasCjk(en->second)) cjkInEnglish << QString("%1 \"%2\"").arg(id).arg(en->second);
    if (tc == traditional.end() || tc->second.trimmed().isEmpty()) {
      missing << QString("%1 Traditional").arg(id);
    } else {
      const QString simplified = kavo::test::SimplifiedOnlyCharacters(tc->second);
      if (!simplified.isEmpty())
        simplifiedInTraditional << QString("%1 \"%2\" (%3)").arg(id).arg(tc->second, simplified);
    }
  }
  // The reverse direction: a number in a shipped file that no table has. One that is in both files
  // is listed twice.
  for (const auto* file : {&english, &traditional})
    for (const auto& [id, text] : *file)
      if (!builtin.count(id)) unknown << QString::number(id);
  EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
  EXPECT_TRUE(cjkInEnglish.isEmpty()) << cjkInEnglish.join("\n").toStdString();
  EXPECT_TRUE(simplifiedInTraditional.isEmpty()) << simplifiedInTraditional.join("\n").toStdString();
  EXPECT_TRUE(unknown.isEmpty()) << "numbers the library never loads: " << unknown.join(", ").toStdString();
}

}  // namespace

/*
 * Exercises free helper functions for hashing, splitting, folder creation, program paths, text
 * conversion, dialog text and the memory guard. The tests share no state and use fixed inputs.
 * Several preload an output argument, which shows whether the call appends to it, replaces it or
 * leaves it alone. The path and memory checks also go through variants that take the system's
 * answer as an argument, so their limits are reached without a huge path or a full memory.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include <cstring>

#include "core/AppUtils.h"
#include "core/Settings.h"
#include "sys/DlgItems.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(AppUtils, Md5IsUpperCaseHex) {
  EXPECT_EQ(GetMd5String("abc"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(GetMd5String(""), "D41D8CD98F00B204E9800998ECF8427E");
  // 32 hex digits plus the terminator.
  char out[33];
  GetMd5String("\xD5\xC5\xC8\xFD", out);  // digests are taken over GBK bytes
  EXPECT_EQ(std::strlen(out), 32u);
  for (char c : std::string(out)) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'));
}

struct SplitCase {
  const char* text;
  const char* sep;
  BOOL skip;
  std::vector<std::string> parts;
};

TEST(AppUtils, SplitStringTable) {
  // An empty text still counts as one empty part unless empty parts are skipped, and a trailing
  // separator adds one too. An empty separator yields nothing. A long separator matches as a
  // whole, so the single colon in "b:c" survives.
  const SplitCase cases[] = {
      {"a,,b", ",", FALSE, {"a", "", "b"}},  {"a,,b", ",", TRUE, {"a", "b"}}, {"a,b,", ",", FALSE, {"a", "b", ""}},
      {"a,b,", ",", TRUE, {"a", "b"}},       {"", ",", FALSE, {""}},          {"", ",", TRUE, {}},
      {"a::b:c", "::", FALSE, {"a", "b:c"}}, {"abc", "", FALSE, {}},
  };
  for (const SplitCase& c : cases) {
    // The existing element must survive: SplitString appends, and its return value counts just the
    // parts it added.
    std::vector<std::string> parts{"pre"};
    int added = SplitString(c.text, c.sep, c.skip, parts);
    std::vector<std::string> expected{"pre"};
    expected.insert(expected.end(), c.parts.begin(), c.parts.end());
    EXPECT_EQ(parts, expected) << c.text << " / " << c.sep;
    EXPECT_EQ(added, static_cast<int>(c.parts.size()));
  }
}

TEST(AppUtils, CreateDirectoryTreeBuildsEveryMissingParent) {
  std::string base = kavo::test::MakeTempDir("tree");
  EXPECT_TRUE(CreateDirectoryTree(base + "a/b/c/"));
  EXPECT_TRUE(IsDirectory(base + "a/b/c"));
  EXPECT_TRUE(CreateDirectoryTree(base + "a/b/c"));  // already there
  EXPECT_FALSE(CreateDirectoryTree("x"));
  EXPECT_FALSE(CreateDirectoryTree("relative"));  // no parent to build from
  kavo::test::WriteFile(base + "file", "x");
  EXPECT_FALSE(CreateDirectoryTree(base + "file/sub"));
  EXPECT_FALSE(IsDirectory(base + "file"));
}

TEST(AppUtils, ModuleFilePathGrowsItsBufferUpToTheLimit) {
  // Fakes a system call that fills at most size bytes, adds no terminator and returns the count. A
  // full buffer therefore cannot be told from a cut-off name, which is why the caller has to grow
  // it and retry.
  auto nameOf = [](size_t length) {
    return [length](char* buf, size_t size) -> long {
      size_t n = std::min(length, size);
      std::memset(buf, 'p', n);
      return static_cast<long>(n);
    };
  };
  std::string error;
  EXPECT_EQ(GetModuleFilePathWith(nameOf(300), &error).size(), 300u);
  EXPECT_EQ(GetModuleFilePathWith(nameOf(2087), &error).size(), 2087u);
  EXPECT_TRUE(GetModuleFilePathWith(nameOf(2088), &error).empty());
  EXPECT_EQ(error, "ModuleFileName is too long");
  EXPECT_NE(GetModuleFilePath().find("core_tests"), std::string::npos);
  EXPECT_EQ(GetAppPath().back(), '/');
}

TEST(AppUtils, AnsiWideConversions) {
  std::u16string wide;
  ASSERT_EQ(AnsiToWide("\xD5\xC5\xC8\xFD", wide), 1);
  EXPECT_EQ(wide, u"张三");
  std::string ansi = "kept";
  EXPECT_EQ(WideToAnsi(u"\u0416", ansi), 1);      // Cyrillic exists in GBK
  EXPECT_EQ(WideToAnsi(u"\U0001F600", ansi), 0);  // an emoji does not
  // Still the bytes of the Cyrillic letter: the failed emoji conversion did not touch the output.
  EXPECT_EQ(ansi, "\xA7\xA8");
  std::u16string untouched = u"same";
  EXPECT_EQ(AnsiToWide("\xFF\xFF", untouched), 0);
  EXPECT_EQ(untouched, u"same");
}

TEST(AppUtils, SetDlgItemWTextNeedsDialogAndControl) {
  QWidget dialog;
  auto* label = new QLabel(&dialog);
  kavo::SetDlgCtrlID(label, 1275);
  EXPECT_TRUE(SetDlgItemWText(&dialog, 1275, u"Привет"));
  EXPECT_EQ(label->text(), QString::fromUtf8("Привет"));
  EXPECT_FALSE(SetDlgItemWText(&dialog, 1276, u"x"));
  EXPECT_FALSE(SetDlgItemWText(nullptr, 1275, u"x"));
}

TEST(AppUtils, MemoryGuardNeedsTheMainWindowAndTriggersAt1200MiB) {
  EXPECT_FALSE(IsMemoryOverLimitFor(false, 5000.0));
  EXPECT_FALSE(IsMemoryOverLimitFor(true, 1199.99));
  // The limit itself counts as over, while 1199.99 does not.
  EXPECT_TRUE(IsMemoryOverLimitFor(true, 1200.0));
  EXPECT_FALSE(IsMemoryOverLimit());  // no main window in tests
}

}  // namespace

/*
 * Runs the kavoctl program through the shell and checks its printed text and exit status for
 * digests, Base64, pinyin matching and registry values. Most calls go through the Kavoctl helper;
 * where input must be piped in, the tests build the shell line themselves and call RunCommand
 * directly. The system's own base64 and md5sum give some of the expected results.
 */
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace {

using kavo::test::RunCommand;

// args is pasted unquoted into a shell line: callers quote their own values, and may append
// redirections such as "< file".
std::string Kavoctl(const std::string& args, int* status = nullptr) {
  return RunCommand(std::string(KAVOCTL_PATH) + " " + args, status);
}

TEST(Kavoctl, Md5OfAbc) {
  int status = -1;
  EXPECT_EQ(Kavoctl("md5 abc", &status), "900150983CD24FB0D6963F7D28E17F72\n");
  EXPECT_EQ(status, 0);
  // A Chinese password is digested over its GBK bytes.
  EXPECT_EQ(Kavoctl("md5 张三"),
            RunCommand("printf '张三' | iconv -f UTF-8 -t GBK | md5sum | cut -c1-32 | tr a-f A-F"));
}

// A password need not stand on the command line: "-" takes it from the
// environment, else from the first line of standard input.
TEST(Kavoctl, PasswordsFromTheEnvironmentOrStandardInput) {
  const std::string abc = "900150983CD24FB0D6963F7D28E17F72\n";
  EXPECT_EQ(RunCommand("printf 'abc\\n' | " + std::string(KAVOCTL_PATH) + " md5 -"), abc);
  EXPECT_EQ(RunCommand("printf 'abc\\r\\n' | " + std::string(KAVOCTL_PATH) + " md5 -"), abc);
  EXPECT_EQ(RunCommand("printf 'other\\n' | KAVOCTL_PASSWORD=abc " + std::string(KAVOCTL_PATH) + " md5 -"), abc);
  EXPECT_EQ(RunCommand("printf '' | " + std::string(KAVOCTL_PATH) + " md5 -"), "D41D8CD98F00B204E9800998ECF8427E\n")
      << "no input: the empty password";
}

// 4099 is 3 * 1366 + 1, so the encoded text ends in padding, which both directions must handle.
TEST(Kavoctl, Base64AgreesWithBase64OnBinaryFiles) {
  std::string dir = kavo::test::MakeTempDir("b64");
  RunCommand("head -c 4099 /dev/urandom > " + dir + "bin");
  EXPECT_EQ(Kavoctl("base64 encode < " + dir + "bin"), RunCommand("base64 -w0 " + dir + "bin") + "\n");
  int status = -1;
  RunCommand("base64 -w0 " + dir + "bin | " + KAVOCTL_PATH + " base64 decode > " + dir + "back", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(kavo::test::ReadFile(dir + "bin"), kavo::test::ReadFile(dir + "back"));
  // "Zm9v" by itself decodes to "foo"; the "!" is outside the Base64 alphabet and must end the run
  // with status 1.
  RunCommand("echo 'Zm9v!' | " + std::string(KAVOCTL_PATH) + " base64 decode", &status);
  EXPECT_EQ(status, 1);
}

TEST(Kavoctl, PinyinTakesUtf8Arguments) {
  int status = -1;
  EXPECT_EQ(Kavoctl("pinyin 张三摄像机 zs", &status), "match\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Kavoctl("pinyin 张三摄像机 ls", &status), "no match\n");
  EXPECT_EQ(status, 1);
}

// Every call is a new process, so what one run sets must be stored outside it for the next to
// read. The first get expects status 1, so Language must not be set beforehand. Value names ignore
// case: "language" finds "Language".
TEST(Kavoctl, RegistryValuesSurviveBetweenRuns) {
  const std::string key = "'Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kavo'";
  int status = -1;
  Kavoctl("reg get " + key + " Language", &status);
  EXPECT_EQ(status, 1);
  Kavoctl("reg set " + key + " Language 'Simplified Chinese'", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Kavoctl("reg get " + key + " language"), "Simplified Chinese\n");
  Kavoctl("reg set " + key + " Note 中文", &status);
  EXPECT_EQ(Kavoctl("reg get " + key + " Note"), "中文\n");
  Kavoctl("reg del " + key + " Language", &status);
  EXPECT_EQ(status, 0);
  Kavoctl("reg get " + key + " Language", &status);
  EXPECT_EQ(status, 1);
}

}  // namespace

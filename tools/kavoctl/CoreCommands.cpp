// Commands over the core text helpers and the registry store.
#include <cstdio>
#include <iostream>
#include <iterator>

#include "core/AppUtils.h"
#include "core/CBase64.h"
#include "core/CRegistry.h"
#include "core/PinyinSearch.h"
#include "sys/RegistryStore.h"
#include "tools/kavoctl/CommandArgs.h"
#include "tools/kavoctl/CommandRegistry.h"

namespace kavoctl {
namespace {

// Going through PasswordArg lets "-" keep the password off the command line; the result is then
// converted to GBK for the digest.
int Md5(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage("md5");
  // Passwords are digested over their GBK bytes.
  std::printf("%s\n", GetMd5String(ArgToGbk(PasswordArg(args[0]))).c_str());
  return 0;
}

int Base64(const std::vector<std::string>& args) {
  if (args.size() != 1 || (args[0] != "encode" && args[0] != "decode")) return Usage("base64");
  // Input is read to its end through stream buffer iterators, which skip no whitespace. Encoding
  // keeps a trailing newline as data; only decoding strips it, below.
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  if (args[0] == "encode") {
    std::printf("%s\n", CBase64::Encode(input).c_str());
    return 0;
  }
  while (!input.empty() && (input.back() == '\n' || input.back() == '\r')) input.pop_back();
  std::string bytes;
  if (!CBase64::Decode(input, bytes)) {
    std::fprintf(stderr, "kavoctl: malformed Base64 input\n");
    return 1;
  }
  // Decoded data may contain zero bytes, so it is written by length and without an added newline.
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  return 0;
}

// The answer is also the exit code, 0 for a match and 1 for none, so scripts can test it without
// reading the text.
int Pinyin(const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage("pinyin");
  bool match = MatchPinyinFilter(ArgToGbk(args[0]), ArgToGbk(args[1]), FALSE, '*');
  std::printf("%s\n", match ? "match" : "no match");
  return match ? 0 : 1;
}

// KEY is a path under HKEY_LOCAL_MACHINE, as the program's own values are.
int Reg(const std::vector<std::string>& args) {
  // All three operations need KEY and NAME, so this check must stay ahead of the reads of args[1]
  // and args[2]. The exact count is checked again for each operation, and a mismatch ends in the
  // usage message.
  if (args.size() < 3) return Usage("reg");
  const std::string& op = args[0];
  const std::string key = ArgToGbk(args[1]), name = ArgToGbk(args[2]);
  CRegistry reg(HKEY_LOCAL_MACHINE);
  if (op == "get" && args.size() == 3) {
    std::string value;
    if (!reg.OpenReadOnly(HKEY_LOCAL_MACHINE, key.c_str()) || !reg.ReadString(name.c_str(), value)) {
      std::fprintf(stderr, "kavoctl: cannot read %s (error %d)\n", args[2].c_str(), reg.GetLastError());
      return 1;
    }
    PrintGbk(value);
    return 0;
  }
  if (op == "set" && args.size() == 4) {
    // The key is created before it is opened, so a value can be set under a path that does not
    // exist yet. The get and del operations create nothing.
    kavo::RegistryStore::CreateKey(std::string(HKEY_LOCAL_MACHINE) + "\\" + key);
    if (!reg.Open(HKEY_LOCAL_MACHINE, key.c_str()) || !reg.WriteString(name.c_str(), ArgToGbk(args[3]).c_str())) {
      std::fprintf(stderr, "kavoctl: cannot write %s (error %d)\n", args[2].c_str(), reg.GetLastError());
      return 1;
    }
    return 0;
  }
  // A key that cannot be opened and a value that cannot be deleted both end here with exit code 1,
  // along with the registry error.
  if (op == "del" && args.size() == 3) {
    if (!reg.Open(HKEY_LOCAL_MACHINE, key.c_str()) || !reg.DeleteValue(name.c_str())) {
      std::fprintf(stderr, "kavoctl: cannot delete %s (error %d)\n", args[2].c_str(), reg.GetLastError());
      return 1;
    }
    return 0;
  }
  return Usage("reg");
}

CommandRegistration md5("md5", "TEXT   (\"-\": $KAVOCTL_PASSWORD, else a line of standard input)", Md5);
CommandRegistration base64("base64", "encode|decode  (stdin to stdout)", Base64);
CommandRegistration pinyin("pinyin", "TEXT PATTERN", Pinyin);
CommandRegistration reg("reg", "get|set|del KEY NAME [VALUE]", Reg);

}  // namespace
}  // namespace kavoctl

// kavoctl: drives the program's core from the command line, for people and
// for end-to-end tests.
#include <QCoreApplication>

#include <cstdio>

#include "sys/TextCodec.h"
#include "tools/kavoctl/CommandRegistry.h"

namespace kavoctl {

// The map is built on the first call, so static objects in other files can use it before main
// runs, whatever their order of initialisation.
std::map<std::string, Command>& Commands() {
  static std::map<std::string, Command> commands;
  return commands;
}

void PrintGbk(const std::string& gbk) { std::printf("%s\n", kavo::GbkToUtf8(gbk).c_str()); }

std::string ArgToGbk(const std::string& utf8) {
  std::string gbk;
  if (!kavo::Utf8ToGbk(utf8, gbk)) {
    std::fprintf(stderr, "kavoctl: the text cannot be written in GBK: %s\n", utf8.c_str());
    std::exit(2);
  }
  return gbk;
}

// An unknown name, such as the empty one main passes, lists all commands instead. Both branches
// return 2, which callers hand on as the exit code.
int Usage(const std::string& name) {
  auto it = Commands().find(name);
  if (it != Commands().end()) {
    std::fprintf(stderr, "usage: kavoctl %s %s\n", name.c_str(), it->second.usage.c_str());
  } else {
    std::fprintf(stderr, "usage: kavoctl COMMAND [ARGS]\ncommands:\n");
    for (auto& [cmd, c] : Commands()) std::fprintf(stderr, "  %s %s\n", cmd.c_str(), c.usage.c_str());
  }
  return 2;
}

}  // namespace kavoctl

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return kavoctl::Usage("");
  auto it = kavoctl::Commands().find(argv[1]);
  if (it == kavoctl::Commands().end()) return kavoctl::Usage("");
  std::vector<std::string> args(argv + 2, argv + argc);
  return it->second.run(args);
}

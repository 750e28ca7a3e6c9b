#pragma once
// kavoctl's subcommands. Each source file of the tool registers its own
// commands with a static CommandRegistration, so adding a command never
// touches the others.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kavoctl {

// Arguments after the subcommand name, in UTF-8 as typed. Returns the exit code.
using CommandFn = std::function<int(const std::vector<std::string>& args)>;

struct Command {
  std::string usage;
  CommandFn run;
};

std::map<std::string, Command>& Commands();

struct CommandRegistration {
  CommandRegistration(const std::string& name, const std::string& usage, CommandFn run) {
    Commands()[name] = Command{usage, std::move(run)};
  }
};

// Writes GBK text to standard output as UTF-8, with a newline.
void PrintGbk(const std::string& gbk);
// Converts an argument typed in UTF-8 to GBK; exits with 2 when it cannot be.
std::string ArgToGbk(const std::string& utf8);
int Usage(const std::string& name);

}  // namespace kavoctl

#pragma once
// A core of the running program taken the way a debugger or a crash
// collector takes one (gdb's gcore), and the texts counted in it: the tests
// that no password lies in the program's ordinary memory read it there.
#include <sys/types.h>

#include <functional>
#include <string>

namespace kavo::test {

// Whether gdb's gcore is there (scripts/deps/app.txt installs it).
bool HaveGcore();

// How often a text occurs in a file (a core of some hundred megabytes).
size_t CountInFile(const std::string& path, const std::string& text);

struct CoreDump {
  explicit CoreDump(pid_t pid);  // in a folder of its own that goes with it
  ~CoreDump();
  CoreDump(const CoreDump&) = delete;
  CoreDump& operator=(const CoreDump&) = delete;
  bool Made() const;
  size_t Count(const std::string& text) const { return CountInFile(path, text); }

  std::string folder, path;
  std::string said;  // what gcore printed
};

// Runs `fn` with `home` as this process's data folder (KAVO_HOME), so that
// what it writes there is written as the program writes it.
void AsTheProgram(const std::string& home, const std::function<void()>& fn);
// Config/DevInfo.xml of `home` read and saved again by the program's own
// code, as the program leaves it: its passwords protected. False when the
// program's code could not read it.
bool ProtectDevInfoFile(const std::string& home);

}  // namespace kavo::test

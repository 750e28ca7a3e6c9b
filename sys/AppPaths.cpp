/*
 * Works out folders from the executable's link and the environment on each call, caching nothing.
 * DataPath builds on DataDir, which falls back through ProgramDir or UserConfigDir. Folder results
 * end in '/', so callers append names directly.
 */
#include "AppPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace kavo {

long ReadExecutablePath(char* buf, size_t size) { return static_cast<long>(readlink("/proc/self/exe", buf, size)); }

std::string ExecutablePath() {
  std::vector<char> buf(4096);
  long n = ReadExecutablePath(buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  // readlink writes no terminator, so the length it returned sets the end of the string.
  return std::string(buf.data(), static_cast<size_t>(n));
}

std::string ProgramDir() {
  const std::string exe = ExecutablePath();
  const size_t slash = exe.rfind('/');
  // Keeps the slash: "/opt/kavo/app" gives "/opt/kavo/".
  return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

namespace {

std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir.push_back('/');
  return dir;
}

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string UserConfigDir() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as if unset.
  if (config && *config == '/') return WithSlash(config) + "Kavo/";
  const char* home = std::getenv("HOME");
  // With HOME unset or empty the result is "./.config/Kavo/".
  return WithSlash(home && *home ? home : ".") + ".config/Kavo/";
}

std::string DataDir() {
  const char* home = std::getenv("KAVO_HOME");
  if (home && *home) return WithSlash(home);
  // An installed program folder belongs to the system, not to the operator.
  const std::string program = ProgramDir();
  return IsFile(program + kInstalledMarker) ? UserConfigDir() : program;
}

std::string DataPath(const std::string& relative) { return DataDir() + relative; }

bool IsExistingDirectory(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace kavo

/*
 * Takes a core of a running process with gdb's gcore into a temporary folder that goes away with
 * the object, and counts how often a text occurs in a file's raw bytes. It also runs code under
 * another KAVO_HOME, which is how the device list of a given home is loaded and written back.
 */
#include "tests/desk/CoreDump.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/DevInfoFile.h"
#include "core/GlobalLists.h"
#include "tests/support/TestSupport.h"

namespace kavo::test {

bool HaveGcore() {
  int status = -1;
  RunCommand("command -v gcore", &status);
  return status == 0;
}

size_t CountInFile(const std::string& path, const std::string& text) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  // An empty file ends here because mmap refuses a zero length; a count of 0 can therefore also
  // mean an unreadable file.
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_size == 0) {
    if (fd >= 0) close(fd);
    return 0;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (map == MAP_FAILED) return 0;
  size_t count = 0;
  const char* at = static_cast<const char*>(map);
  const char* end = at + size;
  while (const void* hit = memmem(at, static_cast<size_t>(end - at), text.data(), text.size())) {
    ++count;
    // Hits do not overlap: "aa" in "aaaa" counts 2.
    at = static_cast<const char*>(hit) + text.size();
  }
  munmap(map, size);
  return count;
}

CoreDump::CoreDump(pid_t pid) : folder(MakeTempDir("dumps")) {
  int status = -1;
  said = RunCommand("gcore -o " + folder + "core " + std::to_string(pid) + " 2>&1", &status);
  // gcore appends the pid to the -o prefix.
  path = folder + "core." + std::to_string(pid);
}

CoreDump::~CoreDump() {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

bool CoreDump::Made() const { return std::filesystem::exists(path); }

void AsTheProgram(const std::string& home, const std::function<void()>& fn) {
  const char* own = std::getenv("KAVO_HOME");
  // Copied, since setenv may invalidate getenv's pointer.
  const std::string ownHome = own ? own : "";
  setenv("KAVO_HOME", home.c_str(), 1);
  fn();
  if (own) setenv("KAVO_HOME", ownHome.c_str(), 1);
  else unsetenv("KAVO_HOME");
}

bool ProtectDevInfoFile(const std::string& home) {
  bool read = false;
  AsTheProgram(home, [&] {
    read = LoadDevInfo() == 0;
    if (read) SaveDevInfo();
    // The list is global to the process, so its entries would otherwise outlast this call.
    g_lstDevInfo.clear();
  });
  return read;
}

}  // namespace kavo::test

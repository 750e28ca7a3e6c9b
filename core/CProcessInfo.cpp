/*
 * Reads /proc to measure the program's own resident memory and to find processes by executable
 * file name. FindProcessesByName compares the name of each numeric entry; the functions that test
 * for or end a process go through its result and ask HasEnded about a pid before they count or
 * signal it. Nothing is cached, so every search scans /proc afresh.
 */
#include "core/CProcessInfo.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "sys/ProcessMemory.h"

CProcessInfo g_processInfo;

namespace {

std::string Basename(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The executable's file name: the link of /proc/<pid>/exe, else (another
// user's process, a kernel thread) the first word of its command line.
// /proc/<pid>/comm is not used: it is cut to 15 characters.
std::string ExecutableName(pid_t pid) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/%d/exe", static_cast<int>(pid));
  char target[4096];
  // readlink adds no terminating zero, so the string below is built from the returned length.
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n > 0) {
    std::string path(target, static_cast<size_t>(n));
    // Linux adds this suffix to the link when the running executable's file has been removed;
    // cutting it keeps such a process findable by its name.
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
      path.resize(path.size() - deleted.size());
    return Basename(path);
  }
  char cmdline[64];
  std::snprintf(cmdline, sizeof cmdline, "/proc/%d/cmdline", static_cast<int>(pid));
  std::ifstream in(cmdline, std::ios::binary);
  std::string argv0;
  std::getline(in, argv0, '\0');
  return Basename(argv0);
}

// True when the stat line cannot be read or its state letter is Z (zombie) or X (dead). The name
// in parentheses may itself contain ')', so the last one counts: in "42 (a) b) S 1" the state S
// stands two characters after it.
bool HasEnded(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  std::ifstream in(path);
  std::string stat;
  if (!std::getline(in, stat)) return true;
  size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] == 'Z' || stat[paren + 2] == 'X';
}

}  // namespace

float CProcessInfo::GetMemoryUsage(const void* window) const {
  if (!window) return 0.0f;
  long long bytes = kavo::ResidentBytes(getpid());
  return bytes < 0 ? 0.0f : static_cast<float>(static_cast<double>(bytes) / 1048576.0);
}

std::vector<pid_t> FindProcessesByName(const std::string& name, bool sameUserOnly) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  const uid_t me = getuid();
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    // Keeps only wholly numeric entries: "self" converts to 0 and is skipped, and "12x" stops at
    // the x.
    if (pid <= 0 || *end != '\0') continue;
    if (sameUserOnly) {
      struct stat st;
      std::string dir = std::string("/proc/") + entry->d_name;
      if (stat(dir.c_str(), &st) != 0 || st.st_uid != me) continue;
    }
    if (ExecutableName(static_cast<pid_t>(pid)) == name) found.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return found;
}

BOOL IsProcessRunning(const char* name) {
  if (!name || !*name) return FALSE;
  for (pid_t pid : FindProcessesByName(name, false))
    if (!HasEnded(pid)) return TRUE;
  return FALSE;
}

void TerminProcessByName(const char* name) {
  if (!name || !*name) return;
  for (pid_t pid : FindProcessesByName(name, true)) {
    if (pid == getpid() || HasEnded(pid)) continue;
    if (kill(pid, SIGTERM) != 0) return;
    // Polls up to 20 times at 50 ms, so about one second passes before SIGKILL; a process that
    // ends sooner cuts the wait short.
    for (int i = 0; i < 20 && !HasEnded(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!HasEnded(pid)) kill(pid, SIGKILL);
    return;
  }
}

/*
 * Reads a process's resident memory from the kernel's text under /proc and asks glibc to give
 * freed heap memory back.
 */
#include "ProcessMemory.h"

#include <malloc.h>

#include <cstdio>
#include <cstring>

namespace kavo {

long long ResidentBytes(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (!f) return -1;
  char line[256];
  long long kb = -1;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "VmRSS:", 6) == 0) {
      std::sscanf(line + 6, "%lld", &kb);
      break;
    }
  }
  std::fclose(f);
  // The kernel reports kB, so 2048 becomes 2097152 bytes; without a VmRSS line kb is still -1.
  return kb < 0 ? -1 : kb * 1024;
}

void ReturnFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace kavo

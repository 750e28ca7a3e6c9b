#pragma once
// The fuzz input as a file: an anonymous memory file holding the bytes,
// opened by the code under test through its /proc path.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzfile {

// The descriptor of a memory file with the whole input, or -1.
inline int MemoryFileOf(const uint8_t* data, size_t size) {
  const int fd = memfd_create("avi", 0);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  if (done == size) return fd;
  close(fd);
  return -1;
}

inline std::string PathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace fuzzfile

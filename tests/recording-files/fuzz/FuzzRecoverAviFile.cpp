// libFuzzer entry for the start-up recovery of AVI files left open: the
// input is the whole file, handed over through an anonymous memory file
// (opened for update by its /proc path). Whatever the recovery makes of it
// is then opened by the reader.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "recording/AviRecovery.h"
#include "recording/CReadAviFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memfd_create("avi", 0);
  if (fd < 0) return 0;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (done == size && avi::RecoverAviFile(path) == avi::Recovery::kRepaired) {
    CReadAviFile r;
    r.Open(path);
  }
  close(fd);
  return 0;
}

// libFuzzer entry for the start-up recovery of AVI files left open: the
// input is the whole file, handed over through an anonymous memory file
// (opened for update by its /proc path). Whatever the recovery makes of it
// is then opened by the reader.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "sdk/avi/AviRecovery.h"
#include "sdk/avi/CReadAviFile.h"
#include "tests/recording-files/fuzz/MemoryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = fuzzfile::MemoryFileOf(data, size);
  if (fd < 0) return 0;
  const std::string path = fuzzfile::PathOf(fd);
  if (avi::RecoverAviFile(path) == avi::Recovery::kRepaired) {
    CReadAviFile r;
    r.Open(path);
  }
  close(fd);
  return 0;
}

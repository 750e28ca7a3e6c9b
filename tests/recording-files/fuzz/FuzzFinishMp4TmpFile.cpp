// libFuzzer entry for the start-up finishing of MP4 files left under their
// temporary name: the input is the whole "….mp4.tmp" file. It is written
// to a private folder, finished, and whatever was made is removed again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sdk/quadro/Mp4Recovery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    char name[] = "/tmp/fuzz-mp4-XXXXXX";
    const char* made = mkdtemp(name);
    return std::string(made ? made : "/tmp");
  }();
  const std::string tmp = dir + "/f.mp4.tmp", done = dir + "/f.mp4";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return 0;
  const bool whole = std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  if (whole) quadro::FinishTmpFile(tmp);
  std::remove(tmp.c_str());
  std::remove(done.c_str());
  std::remove((done + ".part").c_str());
  return 0;
}

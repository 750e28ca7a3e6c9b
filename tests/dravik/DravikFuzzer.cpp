// libFuzzer entry of the recorder parsers; built with clang by the
// dravik_fuzzer target (not part of the normal build).
#include "tests/dravik/DravikFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRecorderInput(data, size);
  return 0;
}

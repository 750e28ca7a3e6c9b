// libFuzzer entry of the recorder parsers; built with clang beside the
// normal build (the dravik_fuzzer target).
#include "tests/dravik/DravikFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRecorderInput(data, size);
  return 0;
}

/*
 * Passes each libFuzzer input to FrontEndFuzzOne and returns 0.
 */
#include "tests/playback/FrontEndFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FrontEndFuzzOne(data, size);
  return 0;
}

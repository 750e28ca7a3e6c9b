// libFuzzer entry: the alarm block a device sends.
#include "tests/devctl/FrameFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzAlarmBlock(data, size);
  return 0;
}

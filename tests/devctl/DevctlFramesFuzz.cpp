// libFuzzer entry: the device-control stream and its message decoders.
#include "tests/devctl/FrameFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzControlStream(data, size);
  return 0;
}

// libFuzzer entry of the network parsers; built with clang by the
// devctl_fuzzer target (not part of the normal build).
#include "tests/devctl/FrameFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzNetworkInput(data, size);
  return 0;
}

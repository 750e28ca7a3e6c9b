// libFuzzer entry: the LAN search datagrams.
#include "tests/devctl/FrameFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSearchDatagram(data, size);
  return 0;
}

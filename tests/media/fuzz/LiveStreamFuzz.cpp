// libFuzzer entry: a device's live stream connection.
#include "tests/media/fuzz/LiveStreamFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzLiveStream(data, size);
  return 0;
}

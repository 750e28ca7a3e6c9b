// libFuzzer entry; the body is shared with the seeds test.
#include "tests/platform/FuzzAlarmServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AlarmServerFuzzOne(data, size);
  return 0;
}

// libFuzzer entry; the body is shared with the seed test.
#include "tests/settings/MaintFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return maint_fuzz::RepliesOne(data, size); }

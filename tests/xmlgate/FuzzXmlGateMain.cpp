// libFuzzer entry; the body is shared with the seed tests.
#include "tests/xmlgate/FuzzBodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return kavo::fuzz::XmlGateOne(data, size); }

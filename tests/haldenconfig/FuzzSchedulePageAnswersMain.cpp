// The libFuzzer entry of halden_pages_fuzz.
#include <cstddef>
#include <cstdint>

int HaldenPageAnswersFuzz(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return HaldenPageAnswersFuzz(data, size); }

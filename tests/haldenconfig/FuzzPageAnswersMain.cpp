// libFuzzer entry of the page answer fuzzer (FuzzPageAnswers.cpp).
#include <cstddef>
#include <cstdint>

int FuzzPageAnswers(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzPageAnswers(data, size); }

#pragma once
// One input through every parser of what a device sends about its own
// recordings; shared by the seeds test and the libFuzzer entry.
#include <cstddef>
#include <cstdint>

void FrontEndFuzzOne(const uint8_t* data, size_t size);

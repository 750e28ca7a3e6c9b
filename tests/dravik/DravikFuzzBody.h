#pragma once
// One fuzz input through every parser of recorder bytes: the SDK's frame
// stream (fed in two pieces) with every message decoder, and the recorder
// side's readers of request texts and firmware files.
#include <cstddef>
#include <cstdint>

void FuzzRecorderInput(const uint8_t* data, size_t size);

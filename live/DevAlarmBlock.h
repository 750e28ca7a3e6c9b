#pragma once
// The 176-byte alarm block as a device sends it, read safely: the program
// reads szText as a zero-terminated GBK text, and a peer's block need not
// hold one.
#include <cstddef>

#include "core/DeviceBlocks.h"

// False when fewer than 176 bytes came; otherwise `out` is the block with
// its text ended within the field, never in the middle of a double-byte
// character. Bytes past the block are ignored.
bool DecodeDevAlarmBlock(const void* data, size_t length, _DEV_ALARM_INFO& out);

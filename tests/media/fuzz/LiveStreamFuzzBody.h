#pragma once
// The fuzz body of a device's live stream connection as the pull client
// reads it: the frame cutter at the media connection's bound, the messages
// a device sends, and the parameter block and frame information checks.
#include <cstddef>
#include <cstdint>

void FuzzLiveStream(const uint8_t* data, size_t size);

#pragma once
// The alarm-server fuzz body: one input, first byte choosing the parser.
// Returns the parsed device-login reply (empty for the other parsers).
#include <cstddef>
#include <cstdint>

#include "sdk/cloud/CloudReply.h"

CloudReply AlarmServerFuzzOne(const uint8_t* data, size_t size);

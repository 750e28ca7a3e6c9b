#pragma once
// One fuzz input through every parser that reads bytes from the network:
// the control stream (fed in two pieces), every message decoder, and the
// LAN search datagram decoders.
#include <cstddef>
#include <cstdint>

void FuzzNetworkInput(const uint8_t* data, size_t size);

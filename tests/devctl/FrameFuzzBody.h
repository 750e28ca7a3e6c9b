#pragma once
// Fuzz inputs through every parser that reads bytes from a device: the
// control stream (fed in two pieces) with every message decoder, the LAN
// search datagram decoders, and the alarm block. FuzzNetworkInput runs all
// three over one input. The control stream goes through a parser in wipe
// mode as well, which must cut it into the same frames.
#include <cstddef>
#include <cstdint>

void FuzzControlStream(const uint8_t* data, size_t size);
void FuzzSearchDatagram(const uint8_t* data, size_t size);
void FuzzAlarmBlock(const uint8_t* data, size_t size);
void FuzzNetworkInput(const uint8_t* data, size_t size);

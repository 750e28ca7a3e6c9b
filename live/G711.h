#pragma once
// G.711 expansion to 16-bit linear PCM (ITU-T G.711 segment tables).
#include <cstdint>

// Returns the number of output bytes (2 per input byte).
int G711_ULawDecode(int16_t* out, const uint8_t* in, int count);
int G711_ALawDecode(int16_t* out, const uint8_t* in, int count);

int16_t G711_ULawToLinear(uint8_t code);
int16_t G711_ALawToLinear(uint8_t code);

/*
 * Expands G.711 bytes by arithmetic on their sign, segment and mantissa bits; the block decoders
 * run this per byte and need room for count samples in out.
 */
#include "live/G711.h"

namespace {

constexpr int kSignBit = 0x80;
constexpr int kQuantMask = 0x0f;
constexpr int kSegShift = 4;
constexpr int kSegMask = 0x70;
constexpr int kULawBias = 0x84;

}  // namespace

int16_t G711_ULawToLinear(uint8_t code) {
  // Code 0x80 inverts to 0x7f: 120 + 132 = 252, shifted by segment 7 to 32256, less the bias
  // 32124.
  const int u = static_cast<uint8_t>(~code);
  int t = ((u & kQuantMask) << 3) + kULawBias;
  t <<= (u & kSegMask) >> kSegShift;
  return static_cast<int16_t>((u & kSignBit) ? (kULawBias - t) : (t - kULawBias));
}

int16_t G711_ALawToLinear(uint8_t code) {
  // Undoes the alternate-bit inversion. Here a set sign bit means positive: 0xD5 gives 8.
  const int a = code ^ 0x55;
  int t = a & kQuantMask;
  const int seg = (a & kSegMask) >> kSegShift;
  t = seg ? (t + t + 1 + 32) << (seg + 2) : (t + t + 1) << 3;
  return static_cast<int16_t>((a & kSignBit) ? t : -t);
}

int G711_ULawDecode(int16_t* out, const uint8_t* in, int count) {
  for (int i = 0; i < count; ++i) out[i] = G711_ULawToLinear(in[i]);
  return count > 0 ? 2 * count : 0;
}

int G711_ALawDecode(int16_t* out, const uint8_t* in, int count) {
  for (int i = 0; i < count; ++i) out[i] = G711_ALawToLinear(in[i]);
  return count > 0 ? 2 * count : 0;
}

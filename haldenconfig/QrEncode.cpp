/*
 * Turns a text into a QR symbol at level Q, using the first version, counting up, that holds it.
 * BuildData cuts the text into mode segments and packs them into data codewords, Interleave adds
 * the error correction, and the matrix functions lay the result out. Function patterns must be
 * placed before the codewords, because the reserved map they leave tells codewords and masks which
 * modules to skip. Encode then scores all eight masks with qr::Penalty and keeps the lowest. The
 * functions in namespace qr give access to single stages of the same path.
 */
#include "haldenconfig/QrEncode.h"

#include "haldenconfig/QrEncodeStages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace halden {
namespace {

// ---- Tables of the standard for level Q ----

// Per version: error-correction codewords per block, then the blocks of the
// first group with their data codewords, then those of the second group
// (each with one data codeword more).
struct BlockLayout {
  uint8_t ecPerBlock, blocks1, data1, blocks2;
};
// Entry 0 is a filler, so that the version itself is the index.
constexpr BlockLayout kLevelQ[kQrMaxVersion + 1] = {
    {0, 0, 0, 0},     {13, 1, 13, 0},   {22, 1, 22, 0},   {18, 2, 17, 0},   {26, 2, 24, 0},   {18, 2, 15, 2},
    {24, 4, 19, 0},   {18, 2, 14, 4},   {22, 4, 18, 2},   {20, 4, 16, 4},   {24, 6, 19, 2},   {28, 4, 22, 4},
    {26, 4, 20, 6},   {24, 8, 20, 4},   {20, 11, 16, 5},  {30, 5, 24, 7},   {24, 15, 19, 2},  {28, 1, 22, 15},
    {28, 17, 22, 1},  {26, 17, 21, 4},  {30, 15, 24, 5},  {28, 17, 22, 6},  {30, 7, 24, 16},  {30, 11, 24, 14},
    {30, 11, 24, 16}, {30, 7, 24, 22},  {28, 28, 22, 6},  {30, 8, 23, 26},  {30, 4, 24, 31},  {30, 1, 23, 37},
    {30, 15, 24, 25}, {30, 42, 24, 1},  {30, 10, 24, 35}, {30, 29, 24, 19}, {30, 44, 24, 7},  {30, 39, 24, 14},
    {30, 46, 24, 10}, {30, 49, 24, 10}, {30, 48, 24, 14}, {30, 43, 24, 22}, {30, 34, 24, 34},
};

// Version 5 has two blocks of 15 and two of 16, which makes 62 data codewords; its four blocks of
// 18 correction codewords bring the total to 134.
int DataCodewords(int version) {
  const BlockLayout& b = kLevelQ[version];
  return b.blocks1 * b.data1 + b.blocks2 * (b.data1 + 1);
}

int TotalCodewords(int version) {
  const BlockLayout& b = kLevelQ[version];
  return DataCodewords(version) + (b.blocks1 + b.blocks2) * b.ecPerBlock;
}

enum Mode { kNumeric, kAlphanumeric, kByte, kKanji };
constexpr int kModeIndicator[] = {0x1, 0x2, 0x4, 0x8};
// Character-count indicator lengths by mode and version group (1-9, 10-26, 27-40).
constexpr int kCountBits[4][3] = {{10, 12, 14}, {9, 11, 13}, {8, 16, 16}, {8, 10, 12}};
constexpr int kGroupFirst[3] = {1, 10, 27};
constexpr int kGroupLast[3] = {9, 26, 40};

const char kAlphanumericSet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

// The index in the set, 0 to 44, or -1. A zero byte is ruled out first because strchr would find
// the terminator and return 45.
int AlphanumericValue(unsigned char c) {
  const char* p = c ? std::strchr(kAlphanumericSet, c) : nullptr;
  return p ? static_cast<int>(p - kAlphanumericSet) : -1;
}

// Accepts the Shift JIS pairs 0x8140 to 0x9FFC and 0xE040 to 0xEBBF, the two ranges that
// KanjiValue packs into 13 bits.
bool IsKanjiPair(unsigned char a, unsigned char b) {
  if (!((a >= 0x81 && a <= 0x9F) || (a >= 0xE0 && a <= 0xEB)) || b < 0x40) return false;
  if (a == 0x9F && b >= 0xFD) return false;
  if (a == 0xEB && b >= 0xC0) return false;
  return true;
}

// ---- Segments ----

struct Segment {
  Mode mode;
  int start, bytes;  // bytes of the text; a Kanji character is two
};

// No text longer than this fits version 40 at level Q in any mode (the
// numeric capacity is 3993 digits), so this many runs are the most an
// encoding that can succeed needs.
constexpr int kMaxTextBytes = 4096;
// Each run takes at least one byte, so SplitRuns cannot overfill the list.
constexpr int kMaxSegments = kMaxTextBytes;

int Characters(const Segment& s) { return s.mode == kKanji ? s.bytes / 2 : s.bytes; }

// Digits go in threes and alphanumerics in pairs, with a shorter last piece: 8 digits take 2 * 10
// + 7 = 27 bits, 5 alphanumerics take 2 * 11 + 6 = 28. PutSegment must write exactly this many.
int DataBits(Mode mode, int chars) {
  switch (mode) {
    case kNumeric: return chars / 3 * 10 + (chars % 3 == 2 ? 7 : chars % 3 == 1 ? 4 : 0);
    case kAlphanumeric: return chars / 2 * 11 + (chars % 2) * 6;
    case kByte: return chars * 8;
    case kKanji: return chars * 13;
  }
  return 0;
}

int SegmentBits(Mode mode, int chars, int group) { return 4 + kCountBits[mode][group] + DataBits(mode, chars); }
int SegmentBits(const Segment& s, int group) { return SegmentBits(s.mode, Characters(s), group); }

// The segments cover the text in order and without gaps. Fold relies on it: the first start and
// the sum of the bytes describe the merged segment.
struct SegmentList {
  Segment items[kMaxSegments];
  int count = 0;

  void Remove(int i, int n) {
    std::memmove(items + i, items + i + n, sizeof(Segment) * static_cast<size_t>(count - i - n));
    count -= n;
  }
  // Folds segments i..i+n-1 into one of `mode`.
  void Fold(int i, int n, Mode mode) {
    int bytes = 0;
    for (int k = 0; k < n; ++k) bytes += items[i + k].bytes;
    items[i] = Segment{mode, items[i].start, bytes};
    Remove(i + 1, n - 1);
  }
  // Joins neighbours of the same mode.
  void JoinEqual() {
    for (int i = 0; i + 1 < count;) {
      if (items[i].mode == items[i + 1].mode) Fold(i, 2, items[i].mode);
      else ++i;
    }
  }
};

// Runs of one mode over the bytes of the text.
void SplitRuns(const unsigned char* text, int length, SegmentList& list) {
  list.count = 0;
  for (int i = 0; i < length;) {
    Mode mode;
    int width = 1;
    // Tested first because the second byte of a pair can look like ASCII: 0x83 0x41 would
    // otherwise be split into a byte and the letter A.
    if (i + 1 < length && IsKanjiPair(text[i], text[i + 1])) {
      mode = kKanji;
      width = 2;
    } else if (text[i] >= '0' && text[i] <= '9') {
      mode = kNumeric;
    } else if (AlphanumericValue(text[i]) >= 0) {
      mode = kAlphanumeric;
    } else {
      mode = kByte;
    }
    if (list.count > 0 && list.items[list.count - 1].mode == mode) list.items[list.count - 1].bytes += width;
    else list.items[list.count++] = Segment{mode, i, width};
    i += width;
  }
}

// Folds segment i of one of `from` modes into its neighbours of mode `into`
// when the merged segment costs no more bits than the parts.
bool FoldInto(SegmentList& list, int i, Mode into, int group) {
  bool left = i > 0 && list.items[i - 1].mode == into;
  bool right = i + 1 < list.count && list.items[i + 1].mode == into;
  if (!left && !right) return false;
  int first = left ? i - 1 : i;
  // The segment itself plus one for each neighbour that matches, so two or three are merged.
  int n = 1 + left + right;
  int separate = 0, bytes = 0;
  for (int k = first; k < first + n; ++k) {
    separate += SegmentBits(list.items[k], group);
    bytes += list.items[k].bytes;
  }
  // `bytes` stands in for the character count, which holds only because `into` is never Kanji. In
  // group 0, "AB" and "12" cost 24 + 21 = 45 bits apart and 35 together, so they merge; "A" and
  // twelve digits cost 73 apart and 85 together, so they stay.
  if (SegmentBits(into, bytes, group) > separate) return false;
  list.Fold(first, n, into);
  return true;
}

// Digits are first offered to alphanumeric neighbours, then whatever is left of both modes to byte
// neighbours. A fold shifts the indexes, so the scan starts again after each one; it ends because
// every fold shortens the list.
void MergeSegments(SegmentList& list, int group) {
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 0; i < list.count && !changed; ++i)
      if (list.items[i].mode == kNumeric) changed = FoldInto(list, i, kAlphanumeric, group);
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 0; i < list.count && !changed; ++i) {
      Mode m = list.items[i].mode;
      if (m == kNumeric || m == kAlphanumeric) changed = FoldInto(list, i, kByte, group);
    }
  }
  list.JoinEqual();
}

// ---- The bit stream ----

struct BitStream {
  // Put only sets one bits and never clears any, so the bytes must be zero before the first call.
  // It does not check the room either; the caller keeps the total within the buffer.
  uint8_t bytes[kQrMaxCodewords] = {};
  int bits = 0;

  void Put(uint32_t value, int n) {
    // Highest bit first: 4 in four bits and then 3 in eight bits give the bytes 0x40 0x30.
    for (int k = n - 1; k >= 0; --k, ++bits)
      if ((value >> k) & 1) bytes[bits >> 3] |= static_cast<uint8_t>(0x80 >> (bits & 7));
  }
};

// Takes the start of its range from the pair and counts 0xC0 values per lead byte: 0x8A41 - 0x8140
// = 0x0901, which gives 9 * 192 + 1 = 1729. The last pair, 0xEBBF, gives 8191, the largest 13-bit
// value.
int KanjiValue(unsigned char a, unsigned char b) {
  int code = (a << 8) | b;
  code -= code <= 0x9FFC ? 0x8140 : 0xC140;
  return (code >> 8) * 0xC0 + (code & 0xFF);
}

void PutSegment(BitStream& out, const unsigned char* text, const Segment& s, int group) {
  out.Put(kModeIndicator[s.mode], 4);
  out.Put(Characters(s), kCountBits[s.mode][group]);
  const unsigned char* p = text + s.start;
  switch (s.mode) {
    case kNumeric:
      for (int i = 0; i < s.bytes; i += 3) {
        // "12345" is written as 123 in ten bits and 45 in seven.
        int n = s.bytes - i < 3 ? s.bytes - i : 3, v = 0;
        for (int k = 0; k < n; ++k) v = v * 10 + (p[i + k] - '0');
        out.Put(v, n == 3 ? 10 : n == 2 ? 7 : 4);
      }
      break;
    case kAlphanumeric:
      for (int i = 0; i < s.bytes; i += 2) {
        // A pair is one number in base 45: "AB" is 10 * 45 + 11 = 461.
        if (i + 1 < s.bytes) out.Put(AlphanumericValue(p[i]) * 45 + AlphanumericValue(p[i + 1]), 11);
        else out.Put(AlphanumericValue(p[i]), 6);
      }
      break;
    case kByte:
      for (int i = 0; i < s.bytes; ++i) out.Put(p[i], 8);
      break;
    case kKanji:
      for (int i = 0; i < s.bytes; i += 2) out.Put(KanjiValue(p[i], p[i + 1]), 13);
      break;
  }
}

// The version and data codewords of the text; false when nothing holds it.
bool BuildData(const unsigned char* text, int length, SegmentList& list, BitStream& out, int& version) {
  // The width of the count fields depends on the version group, and with it which merges pay off,
  // so the text is split and merged afresh for each group.
  for (int group = 0; group < 3; ++group) {
    SplitRuns(text, length, list);
    MergeSegments(list, group);
    long bits = 0;
    bool fits = true;
    for (int i = 0; i < list.count; ++i) {
      bits += SegmentBits(list.items[i], group);
      // The count must also fit its field: a byte segment of 256 characters is too long for the
      // eight bits of group 0 even where the data would fit.
      fits = fits && Characters(list.items[i]) < (1 << kCountBits[list.items[i].mode][group]);
    }
    if (!fits || bits > kQrMaxDataBits) continue;
    for (int v = kGroupFirst[group]; v <= kGroupLast[group]; ++v) {
      int capacity = DataCodewords(v);
      if ((bits + 7) / 8 > capacity) continue;
      version = v;
      out.bits = 0;
      std::memset(out.bytes, 0, sizeof out.bytes);
      for (int i = 0; i < list.count; ++i) PutSegment(out, text, list.items[i], group);
      // Up to four zero bits end the data, then zeros fill the last byte and alternating pad bytes
      // the rest. In version 1, with 104 bits, the text "A" takes 19, ends at 23, is filled to 24
      // and gets ten pad bytes.
      int room = capacity * 8 - out.bits;
      out.Put(0, room < 4 ? room : 4);
      if (out.bits % 8) out.Put(0, 8 - out.bits % 8);
      for (bool ec = true; out.bits < capacity * 8; ec = !ec) out.Put(ec ? 0xEC : 0x11, 8);
      return true;
    }
  }
  return false;
}

// ---- Reed-Solomon over GF(256), polynomial 0x11D ----

struct Galois {
  // Powers of 2 in the field and their logarithms. The powers are stored twice over, so that Mul
  // can add two logarithms, at most 508, without reducing the sum modulo 255.
  uint8_t exp[512], log[256];
  Galois() {
    int x = 1;
    for (int i = 0; i < 255; ++i) {
      exp[i] = static_cast<uint8_t>(x);
      log[x] = static_cast<uint8_t>(i);
      x <<= 1;
      if (x & 0x100) x ^= 0x11D;
    }
    for (int i = 255; i < 512; ++i) exp[i] = exp[i - 255];
    // Zero has no logarithm; this is a filler, and Mul handles zero before it looks here.
    log[0] = 0;
  }
  uint8_t Mul(uint8_t a, uint8_t b) const { return a && b ? exp[log[a] + log[b]] : 0; }
};

const Galois& Gf() {
  static const Galois gf;
  return gf;
}

// The ecLength remainder codewords of data.
void ReedSolomon(const uint8_t* data, int length, int ecLength, uint8_t* ec) {
  const Galois& gf = Gf();
  // Holds ecLength + 1 coefficients; the block table asks for at most 30 codewords, so 31 are
  // used.
  uint8_t generator[32] = {1};  // coefficients, highest power first
  int degree = 0;
  for (int r = 0; r < ecLength; ++r) {
    // Multiply by (x - a^r).
    uint8_t root = gf.exp[r];
    generator[degree + 1] = 0;
    // Runs downwards so that generator[k - 1] still has its value from before this factor.
    for (int k = degree + 1; k > 0; --k) generator[k] ^= gf.Mul(generator[k - 1], root);
    ++degree;
  }
  std::memset(ec, 0, static_cast<size_t>(ecLength));
  for (int i = 0; i < length; ++i) {
    // One step of a polynomial division, with the running remainder in `ec`. The leading
    // coefficient of the generator is 1 and cancels the head that is shifted out, so only the
    // coefficients after it are applied.
    uint8_t factor = data[i] ^ ec[0];
    std::memmove(ec, ec + 1, static_cast<size_t>(ecLength - 1));
    ec[ecLength - 1] = 0;
    for (int k = 0; k < ecLength; ++k) ec[k] ^= gf.Mul(generator[k + 1], factor);
  }
}

// Data and error correction of every block, interleaved.
void Interleave(int version, const uint8_t* data, uint8_t* out) {
  const BlockLayout& b = kLevelQ[version];
  const int blocks = b.blocks1 + b.blocks2;
  // The largest layout, version 40, has 68 blocks, and no block has more than 30 correction
  // codewords.
  uint8_t ec[96][32];
  int offset = 0;
  for (int k = 0; k < blocks; ++k) {
    int n = b.data1 + (k >= b.blocks1 ? 1 : 0);
    ReedSolomon(data + offset, n, b.ecPerBlock, ec[k]);
    offset += n;
  }
  int pos = 0;
  // Takes one codeword from each block in turn. The extra round, i == data1, reaches only the
  // longer blocks of the second group: in version 5 the blocks start at 0, 15, 30 and 46, and the
  // last round takes just data[45] and data[61].
  for (int i = 0; i <= b.data1; ++i) {
    for (int k = 0, start = 0; k < blocks; ++k) {
      int n = b.data1 + (k >= b.blocks1 ? 1 : 0);
      if (i < n) out[pos++] = data[start + i];
      start += n;
    }
  }
  for (int i = 0; i < b.ecPerBlock; ++i)
    for (int k = 0; k < blocks; ++k) out[pos++] = ec[k][i];
}

// ---- The matrix ----

struct Matrix {
  // `dark` is the colour and `reserved` marks the function modules, which codewords and masks
  // leave alone. Both arrays start unset, so Encode clears them before the first pattern.
  int size = 0;
  bool dark[kQrMaxSize][kQrMaxSize];
  bool reserved[kQrMaxSize][kQrMaxSize];

  void Set(int r, int c, bool on) {
    dark[r][c] = on;
    reserved[r][c] = true;
  }
};

void PlaceFinder(Matrix& m, int row, int col) {
  for (int dr = -1; dr <= 7; ++dr) {
    for (int dc = -1; dc <= 7; ++dc) {
      int r = row + dr, c = col + dc;
      if (r < 0 || c < 0 || r >= m.size || c >= m.size) continue;
      bool inRing = dr >= 0 && dr <= 6 && dc >= 0 && dc <= 6;
      // Distance from the centre in rings: 0 and 1 are the dark core, 2 the light ring, 3 the dark
      // border. Ring 4 is the light separator, cut off where it leaves the symbol.
      int dist = std::abs(dr - 3) > std::abs(dc - 3) ? std::abs(dr - 3) : std::abs(dc - 3);
      m.Set(r, c, inRing && dist != 2);
    }
  }
}

// Writes the coordinates shared by rows and columns, at most seven, and returns how many. Version
// 7 has size 45 and step 16, which gives 6, 22 and 38.
int AlignmentPositions(int version, int* out) {
  if (version == 1) return 0;
  int count = version / 7 + 2;
  int size = 17 + 4 * version;
  // The formula would give 28 for version 32, which the standard sets to 26.
  int step = version == 32 ? 26 : (version * 4 + count * 2 + 1) / (count * 2 - 2) * 2;
  out[0] = 6;
  for (int i = count - 1, pos = size - 7; i >= 1; --i, pos -= step) out[i] = pos;
  return count;
}

// 15 bits of format information for level Q and a mask.
int FormatBits(int mask) {
  int data = (0x3 << 3) | mask;  // Q is 11
  int rem = data;
  // Divides by the generator bit by bit and leaves ten check bits. Mask 0 has data 0x18 and
  // remainder 0x14D, together 0x614D, and 0x355F after the final XOR.
  for (int i = 0; i < 10; ++i) rem = (rem << 1) ^ ((rem >> 9) * 0x537);
  return ((data << 10) | rem) ^ 0x5412;
}

int VersionBits(int version) {
  int rem = version;
  // The same division with twelve check bits: version 7 leaves 0xC94 and gives 0x7C94.
  for (int i = 0; i < 12; ++i) rem = (rem << 1) ^ ((rem >> 11) * 0x1F25);
  return (version << 12) | rem;
}

void PlaceFormat(Matrix& m, int mask) {
  int bits = FormatBits(mask);
  auto bit = [&](int i) { return ((bits >> i) & 1) != 0; };
  // The first copy bends around the top left finder and steps over row and column 6, which belong
  // to the timing lines. The second is split between the other two finders.
  for (int i = 0; i <= 5; ++i) m.Set(i, 8, bit(i));
  m.Set(7, 8, bit(6));
  m.Set(8, 8, bit(7));
  m.Set(8, 7, bit(8));
  for (int i = 9; i < 15; ++i) m.Set(8, 14 - i, bit(i));
  for (int i = 0; i < 8; ++i) m.Set(8, m.size - 1 - i, bit(i));
  for (int i = 8; i < 15; ++i) m.Set(m.size - 15 + i, 8, bit(i));
  m.Set(m.size - 8, 8, true);  // the dark module
}

void PlaceFunctionPatterns(Matrix& m, int version) {
  // The timing lines run the full length here; the finders placed next overwrite their ends.
  for (int i = 0; i < m.size; ++i) {
    m.Set(6, i, i % 2 == 0);
    m.Set(i, 6, i % 2 == 0);
  }
  PlaceFinder(m, 0, 0);
  PlaceFinder(m, 0, m.size - 7);
  PlaceFinder(m, m.size - 7, 0);
  int pos[7];
  int n = AlignmentPositions(version, pos);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      // These three corners hold finders, which an alignment pattern would damage.
      if ((i == 0 && j == 0) || (i == 0 && j == n - 1) || (i == n - 1 && j == 0)) continue;
      for (int dr = -2; dr <= 2; ++dr)
        for (int dc = -2; dc <= 2; ++dc)
          m.Set(pos[i] + dr, pos[j] + dc, (std::abs(dr) > std::abs(dc) ? std::abs(dr) : std::abs(dc)) != 1);
    }
  }
  PlaceFormat(m, 0);  // reserves the area; written again for the chosen mask
  // From version 7 on, the version stands twice, in two blocks that mirror each other across the
  // diagonal.
  if (version >= 7) {
    int bits = VersionBits(version);
    for (int i = 0; i < 18; ++i) {
      bool on = ((bits >> i) & 1) != 0;
      int a = m.size - 11 + i % 3, b = i / 3;
      m.Set(a, b, on);
      m.Set(b, a, on);
    }
  }
}

void PlaceCodewords(Matrix& m, const uint8_t* codewords, int count) {
  int i = 0;
  for (int right = m.size - 1; right >= 1; right -= 2) {
    // Column 6 is the vertical timing line, so the pairs left of it shift by one.
    if (right == 6) right = 5;
    for (int vert = 0; vert < m.size; ++vert) {
      for (int k = 0; k < 2; ++k) {
        int c = right - k;
        // Pairs alternate in direction: at size 21 the first has right + 1 = 21 and goes up, the
        // next 19 and goes down.
        bool upward = ((right + 1) & 2) == 0;
        int r = upward ? m.size - 1 - vert : vert;
        if (m.reserved[r][c]) continue;
        // Remainder bits beyond the last codeword stay light.
        m.dark[r][c] = i < count * 8 && ((codewords[i >> 3] >> (7 - (i & 7))) & 1);
        ++i;
      }
    }
  }
}

// True where the mask flips the module.
bool MaskBit(int mask, int r, int c) {
  switch (mask) {
    case 0: return (r + c) % 2 == 0;
    case 1: return r % 2 == 0;
    case 2: return c % 3 == 0;
    case 3: return (r + c) % 3 == 0;
    case 4: return (r / 2 + c / 3) % 2 == 0;
    case 5: return r * c % 2 + r * c % 3 == 0;
    case 6: return (r * c % 2 + r * c % 3) % 2 == 0;
    default: return ((r + c) % 2 + r * c % 3) % 2 == 0;
  }
}

// The mask is a constant inside the loops, so the choice in MaskBit need not be made again for
// each module.
template <int kMask>
void ApplyMaskOf(Matrix& m) {
  for (int r = 0; r < m.size; ++r)
    for (int c = 0; c < m.size; ++c) m.dark[r][c] ^= !m.reserved[r][c] && MaskBit(kMask, r, c);
}

void ApplyMask(Matrix& m, int mask) {
  switch (mask) {
    case 0: return ApplyMaskOf<0>(m);
    case 1: return ApplyMaskOf<1>(m);
    case 2: return ApplyMaskOf<2>(m);
    case 3: return ApplyMaskOf<3>(m);
    case 4: return ApplyMaskOf<4>(m);
    case 5: return ApplyMaskOf<5>(m);
    case 6: return ApplyMaskOf<6>(m);
    default: return ApplyMaskOf<7>(m);
  }
}

// Everything one encoding works in, sized for version 40.
struct EncoderState {
  // Encode and Codewords hold this as a local, so the calling thread needs stack for all of it,
  // and concurrent calls share no working data.
  SegmentList segments;
  BitStream data;
  uint8_t codewords[kQrMaxCodewords + 1024];
  Matrix base, trial;
  unsigned char rendered[kQrMaxSize * kQrMaxSize];
};

// The symbol's modules as 0/255 bytes, rows kQrMaxSize apart.
void Render(const Matrix& m, unsigned char* out) {
  for (int r = 0; r < m.size; ++r)
    for (int c = 0; c < m.size; ++c) out[r * kQrMaxSize + c] = m.dark[r][c] ? kQrDark : kQrLight;
}

// Encodes with every mask, keeps the best in `out` and each score in `scores`.
bool Encode(const char* text, QrSymbol& out, long* scores) {
  // Null, empty and overlong texts fail here; `out` and `scores` are left untouched on every
  // failure.
  if (!text || !*text) return false;
  size_t length = std::strlen(text);
  if (length > static_cast<size_t>(kMaxTextBytes)) return false;
  EncoderState state;
  int version = 0;
  if (!BuildData(reinterpret_cast<const unsigned char*>(text), static_cast<int>(length), state.segments, state.data,
                 version))
    return false;
  Interleave(version, state.data.bytes, state.codewords);

  Matrix& base = state.base;
  Matrix& trial = state.trial;
  base.size = 17 + 4 * version;
  std::memset(base.dark, 0, sizeof base.dark);
  std::memset(base.reserved, 0, sizeof base.reserved);
  PlaceFunctionPatterns(base, version);
  PlaceCodewords(base, state.codewords, TotalCodewords(version));
  int best = 0;
  for (int mask = 0; mask < 8; ++mask) {
    trial = base;
    ApplyMask(trial, mask);
    // The format bits name the mask and count towards the penalty, so they are written before
    // scoring.
    PlaceFormat(trial, mask);
    Render(trial, state.rendered);
    scores[mask] = qr::Penalty(state.rendered, kQrMaxSize, trial.size);
    // Strictly less, so that the lowest mask number wins a tie.
    if (scores[mask] < scores[best]) best = mask;
  }
  // `trial` now holds mask 7, so the best one is built again from the unmasked base.
  trial = base;
  ApplyMask(trial, best);
  PlaceFormat(trial, best);

  out.nVersion = version;
  out.nSize = trial.size;
  out.nMask = best;
  std::memset(out.nModules, kQrLight, sizeof out.nModules);
  Render(trial, out.nModules);
  return true;
}

}  // namespace

int QR_Encode(const char* text, QrSymbol& out) {
  long scores[8];
  return Encode(text, out, scores) ? 1 : 0;
}

namespace qr {

long LinePenalty(const unsigned char* line, int step, int size) {
  // Written without branches on the module colours, which are as good as
  // random and would be mispredicted half the time.
  long score = 0;
  int run = 0;
  // Neither colour, so the first module starts a run of 1.
  unsigned previous = 2;
  // An 11-module window over the line with four light modules of the
  // surrounding area on each side: 1:1:3:1:1 after four light, or before.
  constexpr unsigned kLightThenCore = 0x05D, kCoreThenLight = 0x5D0;
  unsigned window = 0;
  for (int i = 0; i < size + 4; ++i) {
    // The four steps past the end count as light, which lets a pattern at the very edge match.
    // Before the start, the empty window does the same.
    unsigned dark = i < size && line[i * step] == kQrDark;
    if (i < size) {
      run = (dark == previous) * run + 1;
      // Three points at the fifth equal module and one for each further: a run of 7 scores 5.
      score += (run == 5) * 3 + (run > 5);
      previous = dark;
    }
    window = ((window << 1) | dark) & 0x7FF;
    score += 40 * ((window == kLightThenCore) + (window == kCoreThenLight));
  }
  return score;
}

// Blocks may overlap: an even 3 by 3 area contains four of them and scores 12.
long BlockPenalty(const unsigned char* modules, int stride, int size) {
  long score = 0;
  for (int r = 0; r + 1 < size; ++r) {
    const unsigned char* top = modules + r * stride;
    const unsigned char* bottom = top + stride;
    for (int c = 0; c + 1 < size; ++c)
      score += 3 * ((top[c] == top[c + 1]) & (top[c] == bottom[c]) & (top[c] == bottom[c + 1]));
  }
  return score;
}

// Ten points for each full 5 percent away from half dark: 250 dark of 441 is 56.7 percent, and 590
// / 441 = 1 gives 10.
long BalancePenalty(long dark, long total) { return total > 0 ? 10 * (std::labs(20 * dark - 10 * total) / total) : 0; }

long Penalty(const unsigned char* modules, int stride, int size) {
  long score = BlockPenalty(modules, stride, size);
  long dark = 0;
  // One pass scores row i and column i together; the column uses the stride as its step.
  for (int i = 0; i < size; ++i) {
    score += LinePenalty(modules + i * stride, 1, size);
    score += LinePenalty(modules + i, stride, size);
    for (int c = 0; c < size; ++c) dark += modules[i * stride + c] == kQrDark;
  }
  return score + BalancePenalty(dark, static_cast<long>(size) * size);
}

// Stops before the matrix stage. `out` must have room for the total codewords of whichever version
// is chosen, and the results count only on true.
bool Codewords(const char* text, int& version, unsigned char* out, int& count) {
  size_t length = text ? std::strlen(text) : 0;
  if (length == 0 || length > static_cast<size_t>(kMaxTextBytes)) return false;
  EncoderState state;
  if (!BuildData(reinterpret_cast<const unsigned char*>(text), static_cast<int>(length), state.segments, state.data,
                 version))
    return false;
  Interleave(version, state.data.bytes, out);
  count = TotalCodewords(version);
  return true;
}

// On true all eight scores are filled, in mask order, and `out` holds the symbol of the lowest.
bool MaskScores(const char* text, long scores[8], QrSymbol& out) { return Encode(text, out, scores); }

// One letter per segment after merging, in the order of Mode. In group 0 "AB12" gives "A", while
// "A" followed by twelve digits gives "AN". A null or empty text gives an empty string.
std::string SegmentModes(const char* text, int versionGroup) {
  size_t length = text ? std::strlen(text) : 0;
  if (length > static_cast<size_t>(kMaxTextBytes) || versionGroup < 0 || versionGroup > 2) return {};
  static const char kLetters[] = "NABK";
  SegmentList segments;
  SplitRuns(reinterpret_cast<const unsigned char*>(text), static_cast<int>(length), segments);
  MergeSegments(segments, versionGroup);
  std::string modes;
  for (int i = 0; i < segments.count; ++i) modes.push_back(kLetters[segments.items[i].mode]);
  return modes;
}

}  // namespace qr
}  // namespace halden

#pragma once
// The encoder's inner stages, for the checks that a decoder cannot make: the
// codewords, the segment plan, and the mask penalty rules.
#include <string>

#include "haldenconfig/QrEncode.h"

namespace halden::qr {

// The final codeword sequence (data and error correction, interleaved) and
// the version; false when QR_Encode would fail.
bool Codewords(const char* text, int& version, unsigned char* out, int& count);

// The modes the encoder splits a text into for a version group (0: versions
// 1-9, 1: 10-26, 2: 27-40), one letter a segment: N numeric, A alphanumeric,
// B 8-bit byte, K Kanji.
std::string SegmentModes(const char* text, int versionGroup);

// Penalty rules over modules of 0 (dark) and 255 (light).
// Runs of five or more (3, plus 1 per module beyond five) and finder-like
// 1:1:3:1:1 patterns with four light modules on a side (40 each side) along
// one line of `size` modules, `step` bytes apart.
long LinePenalty(const unsigned char* line, int step, int size);
// 3 for every 2×2 block of one colour.
long BlockPenalty(const unsigned char* modules, int stride, int size);
// 10 for every full 5 % that the dark share departs from 50 %.
long BalancePenalty(long dark, long total);
// All four rules over a whole symbol, rows and columns.
long Penalty(const unsigned char* modules, int stride, int size);

// The score of every mask for a text, and the symbol QR_Encode makes of it.
bool MaskScores(const char* text, long scores[8], QrSymbol& out);

}  // namespace halden::qr

#pragma once
// The QR Code encoder of the system information page: ISO/IEC 18004 QR Code
// model 2, always at error-correction level Q, with the smallest version that
// holds the text. Works in fixed buffers sized for version 40.
namespace halden {

constexpr int kQrMaxVersion = 40;
constexpr int kQrMaxSize = 17 + 4 * kQrMaxVersion;  // 177 modules
constexpr int kQrMaxDataBits = 23648;
constexpr int kQrMaxCodewords = 2956;

constexpr unsigned char kQrDark = 0;
constexpr unsigned char kQrLight = 255;

// One encoded symbol: nSize × nSize modules of nModules, rows kQrMaxSize
// bytes apart, 0 for a dark and 255 for a light module, no quiet zone.
struct QrSymbol {
  int nVersion = 0;
  int nSize = 0;
  int nMask = 0;
  unsigned char nModules[kQrMaxSize * kQrMaxSize];
};

// Encodes a zero-terminated byte text. Non-zero on success with `out`
// filled; 0 for an empty text or one that no version up to 40 holds.
int QR_Encode(const char* text, QrSymbol& out);

}  // namespace halden

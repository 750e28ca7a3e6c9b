// halden_qr TEXT OUT.pgm [SCALE]: encodes TEXT as the system information
// page's QR code would and writes it as a PGM picture with a quiet zone, for
// checks with outside decoders. Prints the version and the mask.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "haldenconfig/QrEncode.h"
#include "haldenconfig/QrPicture.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: halden_qr TEXT OUT.pgm [SCALE]\n");
    return 2;
  }
  int scale = argc == 4 ? std::atoi(argv[3]) : 4;
  if (scale < 1 || scale > 64) {
    std::fprintf(stderr, "halden_qr: SCALE is 1 to 64\n");
    return 2;
  }
  static halden::QrSymbol symbol;
  if (!halden::QR_Encode(argv[1], symbol)) {
    std::fprintf(stderr, "halden_qr: the text is empty or too long for a symbol\n");
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << halden::QrToPgm(symbol, scale);
  if (!out.flush()) {
    std::fprintf(stderr, "halden_qr: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("version %d, %d modules, mask %d\n", symbol.nVersion, symbol.nSize, symbol.nMask);
  return 0;
}

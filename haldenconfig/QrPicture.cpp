/*
 * Renders a symbol as a PGM header plus one grey byte per pixel, enlarging the modules by integer
 * division.
 */
#include "haldenconfig/QrPicture.h"

namespace halden {

std::string QrToPgm(const QrSymbol& s, int scale, int quiet) {
  if (scale < 1) scale = 1;
  if (quiet < 0) quiet = 0;
  const int side = (s.nSize + 2 * quiet) * scale;
  std::string pgm = "P5\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n";
  pgm.reserve(pgm.size() + static_cast<size_t>(side) * side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // With scale 3 and quiet 4, pixel 12 gives 12 / 3 - 4 = 0, the first module.
      int r = y / scale - quiet, c = x / scale - quiet;
      bool inside = r >= 0 && c >= 0 && r < s.nSize && c < s.nSize;
      pgm.push_back(static_cast<char>(inside ? s.nModules[r * kQrMaxSize + c] : kQrLight));
    }
  }
  return pgm;
}

}  // namespace halden

#pragma once
// A QR symbol as a binary PGM picture with a light quiet zone, for checks
// with outside decoders and the halden_qr tool.
#include <string>

#include "haldenconfig/QrEncode.h"

namespace halden {

std::string QrToPgm(const QrSymbol& symbol, int scale, int quietModules = 4);

}  // namespace halden

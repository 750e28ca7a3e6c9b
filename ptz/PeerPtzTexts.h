#pragma once
// The PTZ texts sent to a device for a relay peer's request codes. Peers
// speak codes, devices match the texts byte for byte (separator runs
// included), so each code maps to one fixed text; an unknown code gives an
// empty text, which devices ignore.
#include <string>

namespace ptz {

// Direction codes 1..16 (up .. auto); the moving ones carry the speeds, pan first.
std::string PeerDirectionText(int code, int pan, int tilt);
// Camera-function codes 1..37 (BLCOff .. Wiper2Off).
std::string PeerAdvancedText(int code);

}  // namespace ptz

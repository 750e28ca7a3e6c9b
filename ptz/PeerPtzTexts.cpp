/*
 * Translates numeric direction and advanced codes into PTZ command texts. Both functions use the
 * code, counted from 1, as a position in a table and return an empty text for a code outside it.
 */
#include "ptz/PeerPtzTexts.h"

#include "ptz/PtzCommands.h"

namespace ptz {

namespace {

// One table row: the command name, whether speeds go with it, and the separators its text is built
// with.
struct DirectionCode {
  const char* name;
  bool moves;  // carries pan and tilt speeds
  Sep sep;
};

constexpr Sep kStraight{8, 3};
constexpr Sep kSlanted{10, 1};
constexpr Sep kHalt{8, 2};

// The position is the code: 1 is "up", 9 is "stop", 16 is "auto". Inserting or moving a row
// renumbers those after it.
const DirectionCode kDirections[] = {
    {"up", true, kStraight},
    {"down", true, kSlanted},
    {"left", true, kSlanted},
    {"right", true, kSlanted},
    {"left_up", true, kSlanted},
    {"left_down", true, kSlanted},
    {"right_up", true, kSlanted},
    {"right_down", true, kSlanted},
    {"stop", false, kHalt},
    {"IrisOpenAutoOff", false, kStraight},
    {"IrisCloseAutoOff", false, kStraight},
    {"FocusFarAutoOff", false, kStraight},
    {"FocusNearAutoOff", false, kStraight},
    {"zoomtele", false, kStraight},
    {"zoomwide", false, kStraight},
    {"auto", true, kSlanted},
};

const char* const kAdvanced[] = {
    "BLCOff",    "BLCOn",     "MirrorOff",  "MirrorOn",  "FreezeOff", "FreezeOn", "StepsZOff", "StepsZOn",
    "ScreenOff", "ScreenOn",  "Min.SenOff", "Min.SenOn", "ILLOff",    "ILLOn",    "CamReset",  "AWBOn",
    "AWBOff",    "RWB",       "BWB",        "MWB",       "GWB",       "InitSet",  "Menu",      "Orbit",
    "OrbitStop", "ScanBegin", "ScanEnd",    "ScanOn",    "ScanOff",   "TrackOn",  "TrackOff",  "PathOn",
    "PathOff",   "Wiper1On",  "Wiper1Off",  "Wiper2On",  "Wiper2Off",
};

constexpr int kAdvancedCount = sizeof kAdvanced / sizeof kAdvanced[0];
// These catch an added or lost row, but not two rows that changed places.
static_assert(kAdvancedCount == 37);
static_assert(sizeof kDirections / sizeof kDirections[0] == 16);

}  // namespace

std::string PeerDirectionText(int code, int pan, int tilt) {
  if (code < 1 || code > 16) return {};
  const DirectionCode& d = kDirections[code - 1];
  // Pan and tilt are used only for rows that move; for "stop", zoom, focus and iris they are
  // ignored.
  return d.moves ? MoveText(d.name, pan, tilt, d.sep) : CmdText(d.name, d.sep);
}

std::string PeerAdvancedText(int code) {
  if (code < 1 || code > kAdvancedCount) return {};
  // The numbers follow from the table order, so they must change if entries before ScanOn are
  // added or removed.
  const bool scan = code == 28 || code == 29;  // ScanOn, ScanOff
  return CmdText(kAdvanced[code - 1], scan ? Sep{7, 2} : Sep{6, 2});
}

}  // namespace ptz

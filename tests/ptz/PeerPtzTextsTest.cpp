// The texts a relay peer's PTZ codes become, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "ptz/PeerPtzTexts.h"

using ptz::PeerAdvancedText;
using ptz::PeerDirectionText;

namespace {
// Builds the whitespace run that separates the tags: tabs first, then blanks. The expected texts
// are compared exactly, so both counts matter.
std::string Sep(int tabs, int blanks) { return std::string(tabs, '\t') + std::string(blanks, ' '); }
std::string Cmd(const std::string& name, const std::string& run) {
  return "<xml>" + run + "<cmd>" + name + "</cmd>" + run + "</xml>";
}
// The same run stands in all four gaps between tags, and the pan speed comes before the tilt
// speed.
std::string Move(const std::string& name, int pan, int tilt, const std::string& run) {
  return "<xml>" + run + "<cmd>" + name + "</cmd>" + run + "<panspeed>" + std::to_string(pan) + "</panspeed>" + run +
         "<tiltspeed>" + std::to_string(tilt) + "</tiltspeed>" + run + "</xml>";
}
}  // namespace

// Codes 1 and 9 are written out in full, so a mistake in the helpers above cannot hide in both
// sides of the comparison. Code 9 also has a run of its own, 8 tabs and 2 blanks, and carries no
// speeds.
TEST(PeerPtzTexts, DirectionCodesCarryTheirRunsAndSpeedsPanFirst) {
  EXPECT_EQ(PeerDirectionText(1, 5, 7),
            "<xml>\t\t\t\t\t\t\t\t   <cmd>up</cmd>\t\t\t\t\t\t\t\t   <panspeed>5</panspeed>\t\t\t\t\t\t\t\t   "
            "<tiltspeed>7</tiltspeed>\t\t\t\t\t\t\t\t   </xml>");
  EXPECT_EQ(PeerDirectionText(9, 5, 7), "<xml>\t\t\t\t\t\t\t\t  <cmd>stop</cmd>\t\t\t\t\t\t\t\t  </xml>");
  // Despite its name, the 10-tab run also serves down, left, right and auto; among the moves only
  // code 1, up, uses 8 tabs and 3 blanks.
  const std::string slanted = Sep(10, 1), straight = Sep(8, 3);
  struct Row {
    int code;
    const char* name;
    bool moves;
    std::string run;
  } rows[] = {
      {2, "down", true, slanted},
      {3, "left", true, slanted},
      {4, "right", true, slanted},
      {5, "left_up", true, slanted},
      {6, "left_down", true, slanted},
      {7, "right_up", true, slanted},
      {8, "right_down", true, slanted},
      {10, "IrisOpenAutoOff", false, straight},
      {11, "IrisCloseAutoOff", false, straight},
      {12, "FocusFarAutoOff", false, straight},
      {13, "FocusNearAutoOff", false, straight},
      {14, "zoomtele", false, straight},
      {15, "zoomwide", false, straight},
      {16, "auto", true, slanted},
  };
  // Pan 3 and tilt 4 differ, so swapped speeds would be noticed.
  for (const Row& r : rows)
    EXPECT_EQ(PeerDirectionText(r.code, 3, 4), r.moves ? Move(r.name, 3, 4, r.run) : Cmd(r.name, r.run))
        << "code " << r.code;
  // Codes outside 1 to 16 give empty text.
  for (int code : {0, 17, -1}) EXPECT_EQ(PeerDirectionText(code, 1, 1), "") << code;
}

TEST(PeerPtzTexts, AdvancedCodesMapToTheCameraFunctions) {
  EXPECT_EQ(PeerAdvancedText(2), "<xml>\t\t\t\t\t\t  <cmd>BLCOn</cmd>\t\t\t\t\t\t  </xml>");
  // The position in this list is the code minus one, so the order matters. Up to code 14 Off comes
  // before On, but the later pairs, such as AWBOn 16 and AWBOff 17, start with On.
  const char* names[] = {"BLCOff",   "BLCOn",     "MirrorOff", "MirrorOn",   "FreezeOff", "FreezeOn", "StepsZOff",
                         "StepsZOn", "ScreenOff", "ScreenOn",  "Min.SenOff", "Min.SenOn", "ILLOff",   "ILLOn",
                         "CamReset", "AWBOn",     "AWBOff",    "RWB",        "BWB",       "MWB",      "GWB",
                         "InitSet",  "Menu",      "Orbit",     "OrbitStop",  "ScanBegin", "ScanEnd",  "ScanOn",
                         "ScanOff",  "TrackOn",   "TrackOff",  "PathOn",     "PathOff",   "Wiper1On", "Wiper1Off",
                         "Wiper2On", "Wiper2Off"};
  for (int code = 1; code <= 37; ++code) {
    // Only ScanOn (28) and ScanOff (29) take a seventh tab; ScanBegin and ScanEnd keep six.
    const bool scan = code == 28 || code == 29;
    EXPECT_EQ(PeerAdvancedText(code), Cmd(names[code - 1], scan ? Sep(7, 2) : Sep(6, 2))) << "code " << code;
  }
  EXPECT_EQ(PeerAdvancedText(38), "");
  EXPECT_EQ(PeerAdvancedText(0), "");
}

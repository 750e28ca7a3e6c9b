/*
 * Holds the panel's button and function tables and turns a mouse action into the one step to send.
 * A point goes through HitTest to a row index, and PlanMotion combines that index with the press
 * state, the device type and the auto flag. The step it returns either names an ONVIF operation or
 * carries a command name, a plug-in name, a separator run and a relay code. Nothing is sent or
 * remembered here, so the caller keeps the auto flag.
 */
#include "ptz/PtzTables.h"

namespace ptz {

// The row position is the index that HitTest returns and PlanMotion takes, so rows can move only
// together with anything that stores an index. Relay codes do not follow row order: "down" is in
// row 3 with code 2, "right_up" in row 11 with code 7.
const MotionButton kMotionButtons[kMotionButtonCount] = {
    {1034, MotionKind::Cardinal, "up", "up", "up", 1, 0, 160, QRect(57, 21, 15, 15), 340},
    {1035, MotionKind::Cardinal, "left", "left", "left", 3, 2, 158, QRect(20, 56, 15, 15), 342},
    {1036, MotionKind::Cardinal, "right", "right", "right", 4, 3, 159, QRect(94, 59, 15, 15), 343},
    {1037, MotionKind::Cardinal, "down", "down", "down", 2, 1, 157, QRect(57, 92, 15, 15), 341},
    {1038, MotionKind::Lens, "IrisOpenAutoOff", "Iris+", "Iris+", 10, -1, 166, QRect(140, 20, 22, 22), 344},
    {1039, MotionKind::Lens, "IrisCloseAutoOff", "Iris-", "Iris-", 11, -1, 167, QRect(175, 20, 22, 22), 345},
    {1040, MotionKind::Lens, "FocusFarAutoOff", "Focus+", "Focus+", 12, -1, 170, QRect(140, 55, 22, 22), 346},
    {1042, MotionKind::Lens, "FocusNearAutoOff", "Focus-", "Focus-", 13, -1, 165, QRect(175, 55, 22, 22), 347},
    // The plug-in names the zoom direction by the lens group's motion; the
    // log names the button as the operator sees it (ZOOM+ zooms in).
    {1041, MotionKind::Zoom, "zoomtele", "Zoom-", "Zoom+", 14, 8, 168, QRect(140, 90, 22, 22), 348},
    {1043, MotionKind::Zoom, "zoomwide", "Zoom+", "Zoom-", 15, 9, 169, QRect(175, 90, 22, 22), 349},
    {1060, MotionKind::Diagonal, "left_up", "left_up", "left_up", 5, 4, 348, QRect(33, 33, 15, 15), 1468},
    {1061, MotionKind::Diagonal, "right_up", "right_up", "right_up", 7, 6, 350, QRect(84, 35, 15, 15), 1469},
    {1062, MotionKind::Diagonal, "left_down", "left_down", "left_down", 6, 5, 351, QRect(33, 80, 15, 15), 1470},
    {1063, MotionKind::Diagonal, "right_down", "right_down", "right_down", 8, 7, 352, QRect(81, 80, 15, 15), 1471},
    {1424, MotionKind::Auto, "auto", "auto", "auto", kCodeAuto, 2, 353, QRect(50, 49, 31, 31), 1472},
};

int HitTest(const QPoint& p) {
  // QRect::contains counts the edge pixels, so the "up" button answers to x from 57 to 71.
  for (int i = 0; i < kMotionButtonCount; ++i)
    if (kMotionButtons[i].rect.contains(p)) return i;
  return -1;
}

MotionStep PlanMotion(int index, bool down, bool onvif, bool autoOn) {
  MotionStep s;
  // The untouched step has no ONVIF operation and an empty name, so the -1 of a missed hit test
  // can be passed straight in and sends nothing.
  if (index < 0 || index >= kMotionButtonCount) return s;
  const MotionButton& b = kMotionButtons[index];
  const bool diagonal = b.kind == MotionKind::Diagonal;
  switch (b.kind) {
    case MotionKind::Cardinal:
    case MotionKind::Diagonal:
      // The ONVIF branch returns with the name empty and the code 0, so a caller must look at the
      // operation before the name.
      if (onvif) {
        s.onvif = down ? OnvifOp::Move : OnvifOp::StopMove;
        s.onvifDir = down ? b.onvifDir : -1;
        return s;
      }
      // On the text route, pressing "up" gives code 1, run {8, 3} and speeds; its release gives
      // "stop", code 9, run {8, 2} and no speeds. Diagonals differ by one more tab.
      if (down) {
        s.name = b.text;
        s.pluginName = b.plugin;
        s.sep = diagonal ? kSepDiagonal : kSepCardinal;
        s.withSpeeds = true;
        s.code = b.code;
      } else {
        s.name = s.pluginName = "stop";
        s.sep = diagonal ? kSepDiagonalStop : kSepCardinalStop;
        s.code = kCodeStop;
      }
      return s;
    case MotionKind::Zoom:
      if (onvif) {
        s.onvif = down ? OnvifOp::Zoom : OnvifOp::StopZoom;
        s.onvifDir = down ? b.onvifDir : -1;
        return s;
      }
      // Off ONVIF a zoom button behaves like a lens button: pressing ZOOM+ gives "zoomtele",
      // plug-in name "Zoom-" and code 14.
      [[fallthrough]];
    case MotionKind::Lens:  // iris and focus take the text route on ONVIF devices too
      s.name = s.pluginName = down ? b.text : "stop";
      // Replaces the name set just above, because the two names differ for a lens press:
      // "IrisOpenAutoOff" is built in where the plug-in knows "Iris+". A release is "stop" for
      // both.
      if (down) s.pluginName = b.plugin;
      s.sep = kSepLens;
      s.code = down ? b.code : kCodeStop;
      return s;
    case MotionKind::Auto:
      // Each press toggles, so the release must stay silent or it would end the pan just begun.
      if (!down) return s;
      if (onvif) {
        s.onvif = autoOn ? OnvifOp::StopMove : OnvifOp::Move;
        // Auto pan on an ONVIF device is a plain move with direction 2, the same value as the
        // "left" button's.
        s.onvifDir = autoOn ? -1 : b.onvifDir;
        return s;
      }
      s.name = s.pluginName = autoOn ? "stop" : "auto";
      s.sep = kSepDiagonal;
      // Speeds go out even when this press means "stop", unlike the release of a direction button.
      s.withSpeeds = true;
      s.code = autoOn ? kCodeStop : kCodeAuto;
      return s;
  }
  return s;
}

// The runs are not uniform: the first entry has {3, 15} and the ScanOn and ScanOff pair {7, 2},
// against {6, 2} elsewhere. Label ids jump, for example from 382 to 389, so they cannot be
// computed from the index.
const AdvanceEntry kAdvanceEntries[kAdvanceBuiltIn] = {
    {360, "BLCOff", {3, 15}},   {361, "BLCOn", {6, 2}},     {362, "MirrorOff", {6, 2}},  {363, "MirrorOn", {6, 2}},
    {364, "FreezeOff", {6, 2}}, {365, "FreezeOn", {6, 2}},  {366, "StepsZOff", {6, 2}},  {367, "StepsZOn", {6, 2}},
    {368, "ScreenOff", {6, 2}}, {369, "ScreenOn", {6, 2}},  {370, "Min.SenOff", {6, 2}}, {371, "Min.SenOn", {6, 2}},
    {372, "ILLOff", {6, 2}},    {373, "ILLOn", {6, 2}},     {374, "CamReset", {6, 2}},   {375, "AWBOn", {6, 2}},
    {376, "AWBOff", {6, 2}},    {377, "RWB", {6, 2}},       {378, "BWB", {6, 2}},        {379, "MWB", {6, 2}},
    {380, "GWB", {6, 2}},       {381, "InitSet", {6, 2}},   {382, "Menu", {6, 2}},       {389, "Orbit", {6, 2}},
    {390, "OrbitStop", {6, 2}}, {391, "ScanBegin", {6, 2}}, {392, "ScanEnd", {6, 2}},    {393, "ScanOn", {7, 2}},
    {394, "ScanOff", {7, 2}},   {395, "TrackOn", {6, 2}},   {396, "TrackOff", {6, 2}},   {397, "PathOn", {6, 2}},
    {398, "PathOff", {6, 2}},   {399, "Wiper1On", {6, 2}},  {423, "Wiper1Off", {6, 2}},  {424, "Wiper2On", {6, 2}},
    {425, "Wiper2Off", {6, 2}}, {1409, "BLCAuto", {6, 2}},  {1410, "WDROn", {6, 2}},     {1411, "WDROff", {6, 2}},
};

// Even offsets open and odd ones close: 40 gives "Open1", 41 "Close1" and 57 "Close9". Built-in
// and out-of-range indexes give an empty name.
std::string AdvancePluginName(int index) {
  if (index < kAdvanceBuiltIn || index >= kAdvanceWithPlugin) return std::string();
  const int k = (index - kAdvanceBuiltIn) / 2 + 1;
  return ((index - kAdvanceBuiltIn) % 2 == 0 ? "Open" : "Close") + std::to_string(k);
}

}  // namespace ptz

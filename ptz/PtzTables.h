#pragma once
// The fixed tables of the PTZ panel: the motion buttons (in hit-test order)
// with what each sends on press and release, and the advanced functions.
#include <QPoint>
#include <QRect>

#include <string>

#include "ptz/PtzCommands.h"

namespace ptz {

enum class MotionKind { Cardinal, Diagonal, Lens, Zoom, Auto };

// ONVIF operations of a press or release.
enum class OnvifOp { None, Move, StopMove, Zoom, StopZoom };

struct MotionButton {
  int id;  // control id
  MotionKind kind;
  const char* text;     // built-in command name of the press
  const char* plugin;   // plug-in name of the press
  const char* logName;  // the name in the log lines
  int code;             // relay-platform code of the press
  int onvifDir;         // ContinuousMove/Zoom direction; -1 when the text route is used
  int image;            // face resource
  QRect rect;           // place in the panel
  int tip;              // tooltip string
};

constexpr int kMotionButtonCount = 15;
extern const MotionButton kMotionButtons[kMotionButtonCount];

// Index of the first button whose rectangle holds the point (panel
// coordinates), -1 for none.
int HitTest(const QPoint& p);

// What one press or release sends.
struct MotionStep {
  OnvifOp onvif = OnvifOp::None;  // set: the ONVIF call ends the step
  int onvifDir = -1;
  std::string name;        // built-in command name; empty: nothing to send
  std::string pluginName;  // name for the plug-in
  Sep sep{0, 0};
  bool withSpeeds = false;
  int code = 0;  // relay-platform code
};

// The press (down) or release of button `index` for an ONVIF or other
// device. The auto button's step depends on its flag (`autoOn`: auto pan
// runs, the press stops it). A release of the auto button sends nothing.
MotionStep PlanMotion(int index, bool down, bool onvif, bool autoOn);

// Relay-platform stop code.
constexpr int kCodeStop = 9;
constexpr int kCodeAuto = 16;

// The advanced functions: 40 built-in entries, then 18 plug-in switches.
constexpr int kAdvanceBuiltIn = 40;
constexpr int kAdvanceWithPlugin = 58;
struct AdvanceEntry {
  int label;        // string id
  const char* cmd;  // built-in command name
  Sep sep;
};
extern const AdvanceEntry kAdvanceEntries[kAdvanceBuiltIn];
// "Open1".."Open9" / "Close1".."Close9" of plug-in entries 40..57.
std::string AdvancePluginName(int index);

}  // namespace ptz

#pragma once
// The symbols on the skin's buttons, drawn in a 16 x 16 design box that the
// caller maps onto the face.
#include <QColor>

class QPainter;

namespace skingen {

enum class Glyph {
  Pointer,
  Move,
  ZoomIn,
  ZoomOut,
  FullScreen,
  Stream,
  Capture,
  Mic,
  Speaker,
  SpeakerMuted,
  Megaphone,
  Record,
  RecordDot,
  Tour,
  Bell,
  Fill,
  KeepAspect,
  LockOpen,
  LockClosed,
  Stop,
  StopAll,
  RecordAll,
  RecordAllStop,
  TvWall,
  ListToggle,
  Iris,
  Focus,
  Lens,
  Plus,
  Minus,
  Go,
  Close,
  Gear,
  Minimise,
  Restore,
  Search,
  Joystick,
  Auto,
};

// Draws `glyph` in the box (0,0)-(16,16) of the painter's current transform.
// `on` draws the switched-on look where a symbol has one.
void DrawGlyph(QPainter& p, Glyph glyph, const QColor& color, bool on = false);

// A split-screen layout symbol: `cells` windows as the layouts lay them out.
void DrawLayout(QPainter& p, int cells, const QColor& color);

// A small +/- badge at the lower right of the design box.
void DrawBadge(QPainter& p, bool plus, const QColor& color);

}  // namespace skingen

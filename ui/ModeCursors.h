#pragma once
// The cursors of the mouse modes that the video windows, the playback
// windows and the e-map share: 0 pointer, 1 zoom in, 2 zoom out, 3 move.
// They are the skin's cursor files in the program folder's Images
// (aero_arrow.cur, big.cur, small.cur, hand.cur), or drawn ones when a file
// is missing or unreadable.
#include <QCursor>

namespace kavo::ui {

enum MouseMode : int { kMousePointer = 0, kMouseZoomIn = 1, kMouseZoomOut = 2, kMouseMove = 3, kMouseModeCount = 4 };

// The cursor of a mode (the pointer for any other value).
QCursor LoadModeCursor(int mode);

}  // namespace kavo::ui

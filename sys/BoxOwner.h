#pragma once
// A message box stays with the window that raised it. A window manager keeps
// a window above the window it belongs to (its transient parent), but lets
// any other window of the program cover it as soon as that one is clicked,
// topmost hint or not. A box that several windows share (the main window's)
// therefore belongs to whichever of them raised it, and a box never hides
// the fields of the window the operator types into.
class QWidget;

namespace kavo {

// The window a box shown now belongs to: the active window when it is the
// box's parent's window or a window owned by it (a dialog of it), else the
// parent's window; the active window for a box without a parent. Null when
// there is none.
QWidget* BoxOwnerWindow(const QWidget* box, QWidget* parent);

// Makes the hidden box (a window) belong to `owner`, and moves it off the
// text fields of `owner` and of the active window that its place covers.
void AttachBoxTo(QWidget* box, QWidget* owner);

}  // namespace kavo

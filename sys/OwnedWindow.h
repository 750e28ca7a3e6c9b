#pragma once
// A widget taken out of its window to fill a screen (a full-screen grid or
// player) stays a window of that window: a window manager keeps a window
// that belongs to another above it, while a window of its own falls below
// the screen-filling main window as soon as that takes the focus (an unlock
// box, a click). X11 names the owner only for tool and dialog windows.
class QWidget;

namespace kavo {

// Makes `widget` a frameless window on top, owned by `formerParent`'s window.
void DetachAsOwnedWindow(QWidget* widget, QWidget* formerParent);

}  // namespace kavo

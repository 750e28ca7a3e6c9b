#pragma once
// The room a window's title needs on the screen.
class QWidget;

namespace kavo {

// The width a framed window needs for the window manager to show its whole
// title beside the frame's icon and buttons.
int TitleRoom(const QWidget* window);

}  // namespace kavo

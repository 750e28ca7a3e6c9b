#pragma once
// A context menu that is shown and forgotten: its commands run after the
// menu has closed and returned to the event loop, never inside the menu's
// own signal. A command may run an event loop of its own (a message box, an
// audio output that shuts down), and the menu goes away meanwhile; run from
// inside the menu's signal, the command would then return into freed memory.
#include <functional>

class QMenu;
class QObject;
class QPoint;

namespace kavo::ui {

// Shows `menu` (whose actions carry their command ids as data) at a screen
// point and takes it over: it is deleted once it has closed. The chosen
// command goes to `onCommand` while `context` lives.
void PopupCommandMenu(QMenu* menu, const QPoint& at, QObject* context, std::function<void(int)> onCommand);

}  // namespace kavo::ui

#pragma once
// Pop-up menus that track at the cursor and return the chosen item. They go
// through one runner so that a headless test can choose an item instead of
// blocking in the menu's own loop.
#include <QPoint>

#include <functional>

#include "sys/WinTypes.h"

class QAction;
class QMenu;
class QWidget;

// A menu item carrying its command number.
QAction* AddMenuCommand(QMenu* menu, UINT id, const QString& text);
// The command number of an item, 0 for none.
UINT MenuCommand(const QAction* action);
QAction* FindMenuCommand(QMenu* menu, UINT id);

// Shows the menu at pos and returns the command chosen, 0 when none.
UINT TrackPopupMenu(QMenu* menu, const QPoint& pos);

// Replaces the runner (an empty one restores the real menu loop); returns
// the previous one. The runner gets the prepared menu and returns an item.
using PopupMenuRunner = std::function<QAction*(QMenu* menu, const QPoint& pos)>;
PopupMenuRunner SetPopupMenuRunner(PopupMenuRunner runner);

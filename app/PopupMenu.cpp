/*
 * Stores command numbers in the menu items' data and turns the chosen item back into its number.
 * Tracking goes through the replaceable runner when one is set, otherwise through Qt's own menu
 * loop.
 */
#include "app/PopupMenu.h"

#include <QAction>
#include <QMenu>

namespace {
PopupMenuRunner g_runner;
}  // namespace

QAction* AddMenuCommand(QMenu* menu, UINT id, const QString& text) {
  QAction* action = menu->addAction(text);
  action->setData(id);
  return action;
}

UINT MenuCommand(const QAction* action) { return action ? action->data().toUInt() : 0; }

QAction* FindMenuCommand(QMenu* menu, UINT id) {
  for (QAction* action : menu->actions())
    if (MenuCommand(action) == id) return action;
  return nullptr;
}

UINT TrackPopupMenu(QMenu* menu, const QPoint& pos) {
  QAction* chosen = g_runner ? g_runner(menu, pos) : menu->exec(pos);
  // A runner may return a disabled item; that counts as no choice.
  return chosen && chosen->isEnabled() ? MenuCommand(chosen) : 0;
}

PopupMenuRunner SetPopupMenuRunner(PopupMenuRunner runner) {
  PopupMenuRunner previous = std::move(g_runner);
  g_runner = std::move(runner);
  return previous;
}

/*
 * Defers both the chosen command and the menu's deletion to the event loop.
 */
#include "ui/CommandMenu.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace kavo::ui {

void PopupCommandMenu(QMenu* menu, const QPoint& at, QObject* context, std::function<void(int)> onCommand) {
  menu->setAttribute(Qt::WA_DeleteOnClose, false);
  QObject::connect(menu, &QMenu::triggered, context, [context, onCommand](QAction* action) {
    // The id is copied out now, since the action may be gone with its menu when the timer fires.
    const int command = action->data().toInt();
    QTimer::singleShot(0, context, [onCommand, command] { onCommand(command); });
  });
  QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
  menu->popup(at);
}

}  // namespace kavo::ui

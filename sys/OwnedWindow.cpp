/*
 * Reparents a widget into a top-level tool window; setParent hides it, so callers must show it
 * again.
 */
#include "sys/OwnedWindow.h"

#include <QWidget>

namespace kavo {

void DetachAsOwnedWindow(QWidget* widget, QWidget* formerParent) {
  widget->setParent(formerParent ? formerParent->window() : nullptr,
                    Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
}

}  // namespace kavo

/*
 * Measures a window's title in the bold application font and adds a fixed width for the frame
 * around it.
 */
#include "sys/TitleRoom.h"

#include <QApplication>
#include <QFontMetrics>
#include <QWidget>

namespace kavo {

int TitleRoom(const QWidget* window) {
  QFont title = QApplication::font();
  title.setBold(true);  // as window managers draw titles
  constexpr int kFrameIconAndButtons = 170;
  return QFontMetrics(title).horizontalAdvance(window->windowTitle()) + kFrameIconAndButtons;
}

}  // namespace kavo

/*
 * Tells two kinds of minimising apart by a marker property on the main window. MinimizeMainWindow
 * sets it, MainWindowStateChanged clears it once the window is no longer minimised, and the filter
 * on a panel reads it from the panel's owner. With the marker unset, a minimised panel is hidden
 * and its owner restored.
 */
#include "ui/FloatingPanel.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace kavo::ui {
namespace {

constexpr const char* kMinimizedByProgram = "kavoMinimizedByProgram";

class PanelMinimizeWatch : public QObject {
 public:
  explicit PanelMinimizeWatch(QWidget* panel) : QObject(panel), m_panel(panel) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_panel && event->type() == QEvent::WindowStateChange &&
        (m_panel->windowState() & Qt::WindowMinimized)) {
      QWidget* owner = m_panel->parentWidget() ? m_panel->parentWidget()->window() : nullptr;
      if (owner && !owner->property(kMinimizedByProgram).toBool()) {
        // Clear the bit before hiding, or the next show would bring the panel back minimised.
        m_panel->setWindowState(m_panel->windowState() & ~Qt::WindowMinimized);
        m_panel->hide();
        owner->setWindowState(owner->windowState() & ~Qt::WindowMinimized);
        owner->show();
        owner->activateWindow();
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* m_panel;
};

}  // namespace

Qt::WindowFlags FloatingPanelFlags(Qt::WindowType kind) {
  return kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint;
}

void KeepOwnerWhenPanelMinimized(QWidget* panel) { panel->installEventFilter(new PanelMinimizeWatch(panel)); }

void MinimizeMainWindow(QWidget* mainWindow) {
  // Set before minimising, because a panel's state event can arrive as soon as the window goes
  // down.
  mainWindow->setProperty(kMinimizedByProgram, true);
  mainWindow->showMinimized();
}

void MainWindowStateChanged(QWidget* mainWindow) {
  if (!(mainWindow->windowState() & Qt::WindowMinimized)) mainWindow->setProperty(kMinimizedByProgram, false);
}

}  // namespace kavo::ui

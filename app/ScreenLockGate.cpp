/*
 * Sees application events before their receivers do, because the constructor installs the object
 * on qApp and the destructor takes it off again. For each event, Gates decides from the receiver
 * and the event type whether it is held back, and eventFilter swallows what Gates selects.
 */
#include "app/ScreenLockGate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "sys/PreTranslate.h"

namespace {

// The walk's key and button events, and every other way a hand reaches a window.
bool IsUserInput(QEvent::Type t) {
  if (kavo::IsInputEvent(t)) return true;
  switch (t) {
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::Drop:
    case QEvent::TouchBegin: return true;
    default: return false;
  }
}

}  // namespace

ScreenLockGate::ScreenLockGate(std::function<void()> onEscape) : m_onEscape(std::move(onEscape)) {
  qApp->installEventFilter(this);
}

ScreenLockGate::~ScreenLockGate() { qApp->removeEventFilter(this); }

bool ScreenLockGate::Gates(QObject* receiver, QEvent* event) {
  // Settles that the receiver is a widget first, which is what makes the cast below valid.
  if (!receiver->isWidgetType() || !IsUserInput(event->type())) return false;
  const QWidget* window = static_cast<QWidget*>(receiver)->window();
  return window && !kavo::IsDialogWindow(window) && window->windowType() != Qt::Popup &&
         window->windowType() != Qt::ToolTip;
}

bool ScreenLockGate::eventFilter(QObject* watched, QEvent* event) {
  if (!Gates(watched, event)) return false;
  // An accepted override keeps the window's shortcuts from firing.
  if (event->type() == QEvent::ShortcutOverride) event->accept();
  // Auto-repeat is left out so that holding Esc asks once, not many times; the press is swallowed
  // either way.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      !static_cast<QKeyEvent*>(event)->isAutoRepeat() && m_onEscape)
    m_onEscape();
  return true;
}

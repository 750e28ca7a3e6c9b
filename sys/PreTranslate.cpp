/*
 * Filters key and mouse-button events for the whole application before widgets get them. The
 * filter passes each one to RunPreTranslate, which asks the IPreTranslate handlers from the widget
 * upward and turns their answer into Qt's filter result: true drops the event, false delivers it.
 * The main window pointer and the filter are globals without a lock, for use on the application's
 * thread.
 */
#include "PreTranslate.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace kavo {
namespace {

IPreTranslate* g_mainWindow = nullptr;

class PreTranslateFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // An application-wide filter also sees events for objects that are not widgets; those pass
    // untouched.
    if (!watched->isWidgetType() || !IsInputEvent(event->type())) return false;
    return RunPreTranslate(watched, event);
  }
};

PreTranslateFilter* g_filter = nullptr;

}  // namespace

bool IsInputEvent(QEvent::Type t) {
  switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: return true;
    default: return false;
  }
}

bool IsDialogWindow(const QWidget* window) {
  return window && (window->windowType() == Qt::Dialog || window->windowType() == Qt::Sheet || window->isModal());
}

bool RunPreTranslate(QObject* receiver, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(receiver);
  bool mainAsked = false;
  QWidget* window = nullptr;
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* handler = dynamic_cast<IPreTranslate*>(w)) {
      // Remembers that the main window has answered already, so an event inside it is not offered
      // to it twice.
      mainAsked = mainAsked || handler == g_mainWindow;
      switch (handler->PreTranslateMessage(receiver, event)) {
        case PreTranslateResult::Continue: break;
        case PreTranslateResult::Deliver: return false;
        case PreTranslateResult::Swallow: return true;
      }
    }
    // A dialog's parentWidget is its owner, so without this stop the walk would run on into the
    // window beneath.
    if (w->isWindow()) {
      window = w;
      break;
    }
  }
  // A dialog keeps its input; so does a pop-up (a menu, a combo box's list),
  // as its own loop would: Esc closes it before it means anything to the
  // window beneath.
  if (IsDialogWindow(window) || (window && window->windowType() == Qt::Popup)) return false;
  if (g_mainWindow && !mainAsked)
    return g_mainWindow->PreTranslateMessage(receiver, event) == PreTranslateResult::Swallow;
  return false;
}

void InstallPreTranslate(IPreTranslate* mainWindow) {
  // Replaced on a repeated call too, while the filter is installed once.
  g_mainWindow = mainWindow;
  if (!g_filter) {
    g_filter = new PreTranslateFilter;
    qApp->installEventFilter(g_filter);
  }
}

void RemovePreTranslate() {
  g_mainWindow = nullptr;
  if (!g_filter) return;
  qApp->removeEventFilter(g_filter);
  delete g_filter;
  g_filter = nullptr;
}

}  // namespace kavo

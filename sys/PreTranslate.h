#pragma once
// The input pre-translation walk of the program's windows: before a key or
// mouse event reaches its widget, the windows from that widget up to its
// top-level window are asked in turn; the first one that answers Deliver
// (its own dialog handling takes the event) or Swallow (drop it) ends the
// walk. When the event's top-level window is not the main window, the main
// window is asked last. So the main window sees an event only when no
// nearer dialog consumed it.
#include <QObject>

class QEvent;

enum class PreTranslateResult { Continue, Deliver, Swallow };

class IPreTranslate {
 public:
  virtual ~IPreTranslate() = default;
  virtual PreTranslateResult PreTranslateMessage(QObject* receiver, QEvent* event) = 0;
};

namespace kavo {

// Installs the walk on the application with `mainWindow` as the last
// chance; pass nullptr to remove it.
void InstallPreTranslate(IPreTranslate* mainWindow);

// Runs the walk for one event (the filter calls this; tests may too).
// Returns true when the event is to be dropped.
bool RunPreTranslate(QObject* receiver, QEvent* event);

}  // namespace kavo

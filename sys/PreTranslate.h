#pragma once
// The input pre-translation walk of the program's windows: before a key or
// mouse event reaches its widget, the windows from that widget up to its
// top-level window are asked in turn; the first one that answers Deliver
// (its own dialog handling takes the event) or Swallow (drop it) ends the
// walk. When the event's top-level window is a window of its own that no
// dialog owns (a full-screen video window, an extension screen), the main
// window is asked last. A dialog (a message box, the rename box, the login
// box) and a pop-up (a menu) keep their keys: like a modal loop of their
// own, their events never reach the main window.
#include <QEvent>
#include <QObject>

class QWidget;

enum class PreTranslateResult { Continue, Deliver, Swallow };

class IPreTranslate {
 public:
  virtual ~IPreTranslate() = default;
  virtual PreTranslateResult PreTranslateMessage(QObject* receiver, QEvent* event) = 0;
};

namespace kavo {

// Installs the walk on the application with `mainWindow` as the last
// chance. nullptr keeps the walk for the windows' own handlers (the login
// box at start, before there is a main window) and only drops the main
// window; RemovePreTranslate takes the walk away.
void InstallPreTranslate(IPreTranslate* mainWindow);
void RemovePreTranslate();

// The key and mouse-button events the walk looks at.
bool IsInputEvent(QEvent::Type type);

// A dialog window runs as a modal loop of its own would: the windows outside
// it do not see its input.
bool IsDialogWindow(const QWidget* window);

// Runs the walk for one event (the filter calls this; tests may too).
// Returns true when the event is to be dropped.
bool RunPreTranslate(QObject* receiver, QEvent* event);

}  // namespace kavo

#pragma once
// While the screen is locked, the program's own windows (the main window,
// its panels, full-screen video and extension screens) take no mouse or key
// input; Esc alone gets through, to ask for the unlock password. Dialogs
// (the unlock box itself, message boxes) keep their input.
#include <QObject>

#include <functional>

class ScreenLockGate : public QObject {
 public:
  // `onEscape` runs for an Esc key press on a gated window.
  explicit ScreenLockGate(std::function<void()> onEscape);
  ~ScreenLockGate() override;

  // Whether the gate keeps this event from this receiver.
  static bool Gates(QObject* receiver, QEvent* event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> m_onEscape;
};

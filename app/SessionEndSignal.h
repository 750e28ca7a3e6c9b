#pragma once
// Turns SIGTERM and SIGINT (the session ending, a service stop, Ctrl+C) into
// a call on the user-interface thread, so the program closes in order and
// saves its data instead of dying mid-write.
#include <functional>

class QSocketNotifier;

class SessionEndSignal {
 public:
  explicit SessionEndSignal(std::function<void()> onEnd);
  ~SessionEndSignal();

 private:
  std::function<void()> m_onEnd;
  QSocketNotifier* m_notifier = nullptr;
};

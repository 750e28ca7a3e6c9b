/*
 * Carries a signal into the Qt event loop through a pipe: the handler writes one byte, and the
 * notifier on the read end wakes the loop, which runs the callback.
 */
#include "app/SessionEndSignal.h"

#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {
int g_pipe[2] = {-1, -1};

void OnSignal(int) {
  char byte = 1;
  ssize_t ignored = write(g_pipe[1], &byte, 1);  // async-signal-safe hand-over
  (void)ignored;
}
}  // namespace

SessionEndSignal::SessionEndSignal(std::function<void()> onEnd) : m_onEnd(std::move(onEnd)) {
  if (pipe(g_pipe) != 0) return;
  m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read);
  QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] {
    char byte;
    if (read(g_pipe[0], &byte, 1) == 1 && m_onEnd) m_onEnd();
  });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

SessionEndSignal::~SessionEndSignal() {
  // Default handling comes back before the pipe closes, so a late signal does not write to a
  // closed descriptor.
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  delete m_notifier;
  close(g_pipe[0]);
  close(g_pipe[1]);
}

#include "bench/uistall/StallProbe.h"

#include <QCoreApplication>

#include <algorithm>

#include "sys/HandOff.h"

namespace kavo::bench {

using Clock = std::chrono::steady_clock;

CStallProbe::CStallProbe() : m_thread([this] { Run(); }) {}

CStallProbe::~CStallProbe() {
  m_stop = true;
  m_thread.join();
}

void CStallProbe::Reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_longestMs = 0;
}

double CStallProbe::LongestMs() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A call still waiting counts too: the stall may be under way.
  double longest = m_longestMs;
  if (m_waiting > 0)
    longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - m_oldestUnanswered).count());
  return longest;
}

void CStallProbe::Answered(Clock::time_point asked) {
  const double waited = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_longestMs = std::max(m_longestMs, waited);
  --m_waiting;
}

// One call at a time: the next is handed over once the last has run, so a
// stalled thread is not buried under calls, and the wait of the one that
// waits is the stall.
void CStallProbe::Run() {
  while (!m_stop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (m_waiting > 0) continue;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) continue;
    const Clock::time_point asked = Clock::now();
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_oldestUnanswered = asked;
      ++m_waiting;
    }
    QMetaObject::invokeMethod(app, KAVO_HANDED_OFF([this, asked] { Answered(asked); }), Qt::QueuedConnection);
  }
}

}  // namespace kavo::bench

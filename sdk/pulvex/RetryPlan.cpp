/*
 * Returns the pause now due and stores its successor: first 1000, max 5000 gives 0, 1000, 2000,
 * 4000, 5000.
 */
#include "RetryPlan.h"

#include <algorithm>

namespace kavo {

int CRetryPlan::Next(bool authFailed, int onlineMs) {
  const bool refusedAgain = authFailed && m_refused;
  m_refused = authFailed;
  if (refusedAgain) return m_auth;
  if (onlineMs >= m_stable) m_backoff = 0;
  int wait = m_backoff;
  m_backoff = m_backoff == 0 ? m_first : std::min(m_backoff * 2, m_max);
  return wait;
}

}  // namespace kavo

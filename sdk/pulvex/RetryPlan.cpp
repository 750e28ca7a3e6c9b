#include "RetryPlan.h"

#include <algorithm>

namespace kavo {

int CRetryPlan::Next(bool authFailed, bool wasOnline) {
  const bool refusedAgain = authFailed && m_refused;
  m_refused = authFailed;
  if (refusedAgain) return m_auth;
  if (wasOnline) m_backoff = 0;
  int wait = m_backoff;
  m_backoff = m_backoff == 0 ? m_first : std::min(m_backoff * 2, m_max);
  return wait;
}

}  // namespace kavo

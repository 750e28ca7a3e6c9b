#pragma once
// When a pulled stream tries again: at once after a failure, then after
// `first` ms, doubling up to `max`; a stream that ran starts that over; a
// refused login always waits `auth` ms, so a camera never locks the account.
namespace kavo {

class CRetryPlan {
 public:
  CRetryPlan(int firstMs, int maxMs, int authMs) : m_first(firstMs), m_max(maxMs), m_auth(authMs) {}
  // The pause before the next attempt, after one that failed (authFailed:
  // the login was refused; wasOnline: the stream had been running).
  int Next(bool authFailed, bool wasOnline);

 private:
  int m_first, m_max, m_auth;
  int m_backoff = 0;
};

}  // namespace kavo

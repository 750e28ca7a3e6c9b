#pragma once
// When a pulled stream tries again: at once after a failure, then after
// `first` ms, doubling up to `max`; a stream that ran starts that over. A
// refused login is tried once more like any failure (a busy server may
// refuse one by mistake); refused again, it waits `auth` ms every time, so a
// camera never locks the account.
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
  bool m_refused = false;  // the last attempt's login was refused
};

}  // namespace kavo

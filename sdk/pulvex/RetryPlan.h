#pragma once
// When a pulled stream tries again: at once after a failure, then after
// `first` ms, doubling up to `max`; a stream that ran for `stable` ms starts
// that over (one that falls at once, as a device sending a protocol error
// right after the stream opened, goes on with the backoff). A refused login
// is tried once more like any failure (a busy server may refuse one by
// mistake); refused again, it waits `auth` ms every time, so a camera never
// locks the account.
namespace kavo {

class CRetryPlan {
 public:
  CRetryPlan(int firstMs, int maxMs, int authMs, int stableMs)
      : m_first(firstMs), m_max(maxMs), m_auth(authMs), m_stable(stableMs) {}
  // The pause before the next attempt, after one that failed (authFailed:
  // the login was refused; onlineMs: how long the stream had been running).
  int Next(bool authFailed, int onlineMs);

 private:
  int m_first, m_max, m_auth, m_stable;
  int m_backoff = 0;
  bool m_refused = false;  // the last attempt's login was refused
};

}  // namespace kavo

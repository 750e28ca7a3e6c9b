#pragma once
// A window that records the messages a platform thread posts, a clock the
// test moves, and a wait that keeps the message loop running.
#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "core/WindowMessages.h"
#include "platform/DorvWire.h"
#include "sys/MsgTarget.h"

namespace platform_test {

inline std::atomic<DWORD> g_now{0};
inline DWORD FakeTick() { return g_now.load(); }

struct Posted {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  Dorv_DevAlarmNotify block;  // for WM_UDPLOGIN_ALARM
};

class RecordingWindow : public CMsgTarget {
 public:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    Posted p{msg, wParam, lParam, {}};
    if (msg == WM_UDPLOGIN_ALARM) std::memcpy(&p.block, MsgPayload<Dorv_DevAlarmNotify>(lParam), sizeof p.block);
    posted.push_back(p);
    return 0;
  }
  int CountOf(UINT msg) const {
    int n = 0;
    for (const Posted& p : posted) n += p.msg == msg;
    return n;
  }
  std::vector<Posted> posted;
};

// Runs the message loop until `done` holds or `ms` passed; the result of `done`.
inline bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents();
    if (done()) return true;
    QThread::msleep(5);
  }
  QCoreApplication::processEvents();
  return done();
}

}  // namespace platform_test

#pragma once
// Window messages between threads, the way the program's windows talk:
// PostMessage(target, msg, wParam, lParam) queues a message for the thread
// that owns the target, SendMessage runs it there and waits. A window object
// derives from CMsgTarget and handles every message in one OnMessage switch.
//
// Ownership rule: a payload posted with PostOwnedMessage belongs to the
// message. It stays valid while OnMessage runs and is freed right after, or
// when the message is discarded because its target was destroyed first.
//
// Numbered timers (SetTimer/KillTimer/OnTimer) belong here too, since on the
// original platform they are window messages. Tests can switch timers to
// manual mode and fire ids themselves.
#include <QObject>

#include <functional>
#include <map>
#include <memory>

#include "WinTypes.h"

namespace kavo {
class MsgReceiver;
}

class CMsgTarget {
 public:
  // The target's messages are dispatched on the thread that constructs it.
  CMsgTarget();
  virtual ~CMsgTarget();
  CMsgTarget(const CMsgTarget&) = delete;
  CMsgTarget& operator=(const CMsgTarget&) = delete;

  virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  virtual void OnTimer(UINT_PTR id);

  // Starts (or restarts with a new period) timer `id`.
  void SetTimer(UINT_PTR id, UINT elapseMs);
  BOOL KillTimer(UINT_PTR id);
  // Stops every timer of this target (a close stops what is still due
  // before it tears down what the timers would use).
  void KillAllTimers();
  bool IsTimerActive(UINT_PTR id) const;
  UINT TimerPeriod(UINT_PTR id) const;  // 0 when not active

  // Manual timers: SetTimer only records; tests fire with FireTimer.
  static void SetManualTimers(bool manual);
  void FireTimer(UINT_PTR id);

  // Drops this target's pending messages now (freeing their payloads).
  void DiscardPendingMessages();

  // The object that receives this target's queued events.
  QObject* ReceiverObject() const;

 private:
  friend class kavo::MsgReceiver;
  kavo::MsgReceiver* m_receiver;
  std::map<UINT_PTR, std::pair<int, UINT>> m_timers;  // id -> (Qt timer id, period)
};

// Plain message: wParam/lParam are values, nothing is freed.
BOOL PostMessage(CMsgTarget* target, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

// Message with an owned payload, passed to the handler as lParam.
BOOL PostOwnedMessageImpl(CMsgTarget* target, UINT msg, WPARAM wParam, void* payload, void (*destroy)(void*));
template <typename T>
BOOL PostOwnedMessage(CMsgTarget* target, UINT msg, WPARAM wParam, std::unique_ptr<T> payload) {
  T* raw = payload.release();
  return PostOwnedMessageImpl(target, msg, wParam, raw, [](void* p) { delete static_cast<T*>(p); });
}

// Runs the handler on the target's thread and returns its result; 0 when the
// target does not exist.
LRESULT SendMessage(CMsgTarget* target, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

// True while the target object exists.
bool IsMsgTargetAlive(const CMsgTarget* target);

// Runs pending messages of the calling thread (tests and modal waits).
void PumpMessages(int maxMs = 0);

// Reads the payload of an owned message inside OnMessage.
template <typename T>
T* MsgPayload(LPARAM lParam) {
  return reinterpret_cast<T*>(lParam);
}

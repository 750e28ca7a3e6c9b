/*
 * Delivers window-style messages and numbered timers through Qt's event loop. Each target owns a
 * receiver object living on the thread that constructed it; posting wraps the message in an event
 * for that receiver, which unpacks it and calls OnMessage. A process-wide set of live targets,
 * guarded by one mutex, decides whether a post is accepted. Timers are Qt timers on the same
 * receiver, mapped back to the caller's ids, so SetTimer and KillTimer belong on that thread.
 */
#include "MsgTarget.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>
#include <QTimerEvent>

#include <mutex>
#include <unordered_set>

#include "sys/HandOff.h"

namespace kavo {
namespace {

const QEvent::Type kMsgEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

// A queued message. Its destructor frees the payload whether the handler ran
// or Qt dropped the event with its receiver.
class MsgEvent : public QEvent {
 public:
  MsgEvent(UINT msg, WPARAM w, LPARAM l, void* payload, void (*destroy)(void*))
      : QEvent(kMsgEventType), m_msg(msg), m_w(w), m_l(l), m_payload(payload), m_destroy(destroy) {}
  ~MsgEvent() override {
    if (m_payload && m_destroy) m_destroy(m_payload);
  }
  UINT m_msg;
  WPARAM m_w;
  LPARAM m_l;
  void* m_payload;
  void (*m_destroy)(void*);
};

// Live targets. Posting checks membership under the lock, so a message to a
// target that is being destroyed is refused instead of touching freed memory.
std::mutex g_targetsMutex;
// Never freed, so targets destroyed during static destruction can still unregister themselves.
std::unordered_set<const CMsgTarget*>& Targets() {
  static auto* targets = new std::unordered_set<const CMsgTarget*>;
  return *targets;
}
bool g_manualTimers = false;

}  // namespace

class MsgReceiver : public QObject {
 public:
  explicit MsgReceiver(CMsgTarget* owner) : m_owner(owner) {}
  bool event(QEvent* e) override {
    if (e->type() == kMsgEventType) {
      auto* m = static_cast<MsgEvent*>(e);
      KAVO_TAKE_OVER(m);
      // An owned payload takes the place of lParam, which is how MsgPayload finds it; the event
      // keeps ownership.
      LPARAM l = m->m_payload ? reinterpret_cast<LPARAM>(m->m_payload) : m->m_l;
      m_owner->OnMessage(m->m_msg, m->m_w, l);
      return true;
    }
    if (e->type() == QEvent::Timer) {
      int qtId = static_cast<QTimerEvent*>(e)->timerId();
      for (auto& [id, timer] : m_owner->m_timers) {
        if (timer.first == qtId) {
          m_owner->OnTimer(id);
          // Leave the loop at once: OnTimer may set or kill timers and so change the map being
          // walked.
          return true;
        }
      }
      return true;
    }
    return QObject::event(e);
  }
  CMsgTarget* m_owner;
};

}  // namespace kavo

using kavo::MsgEvent;
using kavo::MsgReceiver;

CMsgTarget::CMsgTarget() : m_receiver(new MsgReceiver(this)) {
  std::lock_guard<std::mutex> lock(kavo::g_targetsMutex);
  kavo::Targets().insert(this);
}

CMsgTarget::~CMsgTarget() {
  {
    // Unregistering comes first: Post holds this lock across its check and postEvent, so once the
    // entry is gone it can queue nothing more for the receiver deleted below.
    std::lock_guard<std::mutex> lock(kavo::g_targetsMutex);
    kavo::Targets().erase(this);
  }
  KillAllTimers();
  DiscardPendingMessages();
  delete m_receiver;  // Qt frees any events still queued for it
}

LRESULT CMsgTarget::OnMessage(UINT, WPARAM, LPARAM) { return 0; }
void CMsgTarget::OnTimer(UINT_PTR) {}

void CMsgTarget::SetTimer(UINT_PTR id, UINT elapseMs) {
  KillTimer(id);
  // Manual mode stores Qt id 0, which the kill paths skip because there is no Qt timer behind it.
  // The entry still counts as active and keeps its period.
  int qtId = kavo::g_manualTimers ? 0 : m_receiver->startTimer(static_cast<int>(elapseMs));
  m_timers[id] = {qtId, elapseMs};
}

BOOL CMsgTarget::KillTimer(UINT_PTR id) {
  auto it = m_timers.find(id);
  if (it == m_timers.end()) return FALSE;
  if (it->second.first > 0) m_receiver->killTimer(it->second.first);
  m_timers.erase(it);
  return TRUE;
}

void CMsgTarget::KillAllTimers() {
  for (auto& [id, timer] : m_timers)
    if (timer.first > 0) m_receiver->killTimer(timer.first);
  m_timers.clear();
}

bool CMsgTarget::IsTimerActive(UINT_PTR id) const { return m_timers.count(id) != 0; }

UINT CMsgTarget::TimerPeriod(UINT_PTR id) const {
  auto it = m_timers.find(id);
  return it == m_timers.end() ? 0 : it->second.second;
}

void CMsgTarget::SetManualTimers(bool manual) { kavo::g_manualTimers = manual; }

void CMsgTarget::FireTimer(UINT_PTR id) {
  if (IsTimerActive(id)) OnTimer(id);
}

void CMsgTarget::DiscardPendingMessages() { QCoreApplication::removePostedEvents(m_receiver, kavo::kMsgEventType); }

QObject* CMsgTarget::ReceiverObject() const { return m_receiver; }

bool IsMsgTargetAlive(const CMsgTarget* target) {
  std::lock_guard<std::mutex> lock(kavo::g_targetsMutex);
  return target && kavo::Targets().count(target) != 0;
}

static BOOL Post(CMsgTarget* target, UINT msg, WPARAM w, LPARAM l, void* payload, void (*destroy)(void*)) {
  // Built before the check so that a refused post frees its payload through the event's
  // destructor, the same way as a delivered one.
  auto* event = new MsgEvent(msg, w, l, payload, destroy);
  std::lock_guard<std::mutex> lock(kavo::g_targetsMutex);
  if (!target || !kavo::Targets().count(target)) {
    delete event;  // frees the payload: the target is gone
    return FALSE;
  }
  KAVO_HAND_OFF(event);
  QCoreApplication::postEvent(target->ReceiverObject(), event);
  return TRUE;
}

BOOL PostMessage(CMsgTarget* target, UINT msg, WPARAM wParam, LPARAM lParam) {
  return Post(target, msg, wParam, lParam, nullptr, nullptr);
}

BOOL PostOwnedMessageImpl(CMsgTarget* target, UINT msg, WPARAM wParam, void* payload, void (*destroy)(void*)) {
  return Post(target, msg, wParam, 0, payload, destroy);
}

LRESULT SendMessage(CMsgTarget* target, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!IsMsgTargetAlive(target)) return 0;
  QObject* receiver = target->ReceiverObject();
  // A blocking queued call to the caller's own thread would deadlock, so here the handler runs
  // directly.
  if (receiver->thread() == QThread::currentThread()) return target->OnMessage(msg, wParam, lParam);
  LRESULT result = 0;
  // Capturing locals by reference works because this frame stays blocked until the functor is
  // done.
  QMetaObject::invokeMethod(receiver, KAVO_HANDED_OFF([&] {
                              result = target->OnMessage(msg, wParam, lParam);
                              KAVO_HAND_OFF(&result);  // the answer goes back to the waiting caller
                            }),
                            Qt::BlockingQueuedConnection);
  KAVO_TAKE_OVER(&result);
  return result;
}

void PumpMessages(int maxMs) {
  QElapsedTimer clock;
  clock.start();
  // The body runs before the time is checked, so maxMs 0 still makes one pass.
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents();
  } while (clock.elapsed() < maxMs);
}

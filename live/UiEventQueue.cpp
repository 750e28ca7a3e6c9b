/*
 * Carries events from any thread to the UI thread, folding those with equal keys. Push stores or
 * merges an event under the mutex and posts a drain only if none is pending; Drain takes the whole
 * batch and delivers it in order of each key's first arrival. The list holds the events, and the
 * map finds a waiting one by key, so both must change together.
 */
#include "live/UiEventQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include "core/Log.h"
#include "sys/HandOff.h"

void RunOnUiThread(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(app, KAVO_HANDED_OFF(std::move(fn)), Qt::QueuedConnection);
}

std::shared_ptr<CUiEventQueue> CUiEventQueue::Create(size_t capacity, std::chrono::milliseconds foldInterval) {
  return std::shared_ptr<CUiEventQueue>(new CUiEventQueue(capacity, foldInterval));
}

std::chrono::milliseconds CUiEventQueue::DrainDelayLocked() const {
  const auto next = m_lastDrain + m_foldInterval;
  const auto now = std::chrono::steady_clock::now();
  if (next <= now) return std::chrono::milliseconds(0);
  // Rounded up so the timer does not aim short of the interval: with 200 ms folding and a drain 50
  // ms ago, it waits 150 ms.
  return std::chrono::ceil<std::chrono::milliseconds>(next - now);
}

bool CUiEventQueue::Push(const Key& key, Deliver deliver) {
  bool post = false;
  std::chrono::milliseconds delay(0);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_index.find(key);
    if (it != m_index.end()) {
      it->second->deliver = std::move(deliver);  // the newest one is what the UI shows
      ++it->second->count;
    } else if (m_entries.size() >= m_capacity) {
      // Logs the first drop and then one in 10000, so a flood does not fill the log too.
      if (m_dropped++ % 10000 == 0)
        WriteLog(3, "CUiEventQueue: events of %zu devices and codes wait for the UI; device %ld code %ld dropped",
                 m_entries.size(), key.id, key.code);
      return false;
    } else {
      m_entries.push_back(Entry{key, std::move(deliver), 1});
      m_index.emplace(key, std::prev(m_entries.end()));
    }
    ++m_taken;
    post = !m_drainPosted;
    m_drainPosted = true;
    if (post) delay = DrainDelayLocked();
  }
  if (!post) return true;
  // Must run after the lock is released: on the UI thread this can drain at once, and Drain takes
  // the same mutex. The captured self keeps the queue alive until then.
  RunOnUiThread([self = shared_from_this(), delay] {
    QCoreApplication* app = QCoreApplication::instance();
    if (delay.count() == 0 || !app) self->Drain();
    else QTimer::singleShot(delay, app, [self] { self->Drain(); });
  });
  return true;
}

void CUiEventQueue::Drain() {
  std::list<Entry> batch;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Delivering from a private batch, unlocked, lets a handler call Push; its event goes into the
    // next drain.
    batch.swap(m_entries);
    m_index.clear();
    m_drainPosted = false;
    m_lastDrain = std::chrono::steady_clock::now();
  }
  for (Entry& e : batch) e.deliver(e.count);
}

size_t CUiEventQueue::Waiting() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_entries.size();
}

unsigned long CUiEventQueue::Taken() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_taken;
}

unsigned long CUiEventQueue::Dropped() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_dropped;
}

#pragma once
// Events of a network thread waiting for the UI thread, bounded: an event
// whose key (device, kind, code) is already waiting replaces the waiting one
// and adds to its count, and past `capacity` different keys new ones are
// dropped. A device that floods alarms or statuses therefore costs at most
// capacity entries, however fast it sends; the UI learns how many each
// delivered event stands for. With a fold interval the UI runs the waiting
// events at most once per interval: the first event after a quiet spell goes
// at once, a flood reaches the UI as the newest event per key, once an
// interval, however fast it comes.
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

class CUiEventQueue : public std::enable_shared_from_this<CUiEventQueue> {
 public:
  struct Key {
    long id;
    int kind;
    long code;
    bool operator<(const Key& o) const { return std::tie(id, kind, code) < std::tie(o.id, o.kind, o.code); }
  };
  // Runs on the UI thread with the number of events it stands for.
  using Deliver = std::function<void(unsigned long count)>;

  static std::shared_ptr<CUiEventQueue> Create(size_t capacity,
                                               std::chrono::milliseconds foldInterval = std::chrono::milliseconds(0));
  // Any thread. False when the event was dropped for want of room.
  bool Push(const Key& key, Deliver deliver);
  size_t Waiting() const;
  // Events taken in (coalesced ones included) and dropped, since the start.
  unsigned long Taken() const;
  unsigned long Dropped() const;

 private:
  CUiEventQueue(size_t capacity, std::chrono::milliseconds foldInterval)
      : m_capacity(capacity), m_foldInterval(foldInterval) {}
  struct Entry {
    Key key;
    Deliver deliver;
    unsigned long count;
  };
  void Drain();
  // How long the drain posted now waits: the rest of the fold interval.
  std::chrono::milliseconds DrainDelayLocked() const;

  const size_t m_capacity;
  const std::chrono::milliseconds m_foldInterval;
  std::chrono::steady_clock::time_point m_lastDrain{};
  mutable std::mutex m_mutex;
  std::list<Entry> m_entries;
  std::map<Key, std::list<Entry>::iterator> m_index;
  bool m_drainPosted = false;
  unsigned long m_dropped = 0;
  unsigned long m_taken = 0;
};

// Runs fn on the application's thread: at once when already there (or
// without an application), else queued.
void RunOnUiThread(std::function<void()> fn);

#pragma once
// Events of a network thread waiting for the UI thread, bounded: an event
// whose key (device, kind, code) is already waiting replaces the waiting one
// and adds to its count, and past `capacity` different keys new ones are
// dropped. A device that floods alarms or statuses therefore costs at most
// capacity entries, however fast it sends; the UI learns how many each
// delivered event stands for.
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

  static std::shared_ptr<CUiEventQueue> Create(size_t capacity);
  // Any thread. False when the event was dropped for want of room.
  bool Push(const Key& key, Deliver deliver);
  size_t Waiting() const;
  // Events taken in (coalesced ones included) and dropped, since the start.
  unsigned long Taken() const;
  unsigned long Dropped() const;

 private:
  explicit CUiEventQueue(size_t capacity) : m_capacity(capacity) {}
  struct Entry {
    Key key;
    Deliver deliver;
    unsigned long count;
  };
  void Drain();

  const size_t m_capacity;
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

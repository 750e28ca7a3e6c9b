#pragma once
// The alarm list pane's log saver: alarms queue here on the user-interface
// thread; a thread of its own prunes old day folders once, then appends the
// queue to the files whenever ten seconds have passed (either way: a clock
// set back also counts). The queue is swapped out under its lock and
// written outside it, so an alarm never waits for the disk. Stopping writes
// what is still queued.
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "alarms/AlarmIntake.h"

class CAlarmLogSaver {
 public:
  using Clock = std::function<time_t()>;

  // root: the data folder with its trailing '/'.
  explicit CAlarmLogSaver(std::string root, Clock clock = nullptr);
  ~CAlarmLogSaver();  // stops (and writes) first

  void Start();
  // Sets the exit flag, wakes the thread, waits for it; the last alarms are
  // written before it ends.
  void Stop();
  void Queue(AlarmLogEntry entry);
  size_t QueuedCount() const;

  // One pass: the begin and end log lines and every queued alarm.
  void SaveAlmInfo();
  // Deletes the day folders older than 15 days.
  void DelOldAlmInfo();

  // How long the thread sleeps between checks (tests shorten it).
  void SetCheckIntervalMs(int ms) { m_checkMs = ms; }

 private:
  void Run();

  const std::string m_root;
  Clock m_clock;
  mutable std::mutex m_csAlarmLog;
  std::vector<AlarmLogEntry> m_lstAlarmLog;
  std::atomic<bool> m_bExitThread{false};
  std::mutex m_wakeMutex;
  std::condition_variable m_wake;
  int m_checkMs = 1000;
  std::thread m_thread;
};

#pragma once
// How long the user-interface thread does not answer: a thread of its own
// hands the UI thread a call every few milliseconds and notes, for each,
// how long it waited to run. The longest wait is the longest stall.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace kavo::bench {

class CStallProbe {
 public:
  CStallProbe();
  ~CStallProbe();
  // Starts a new measurement: the longest wait from now on.
  void Reset();
  double LongestMs();

 private:
  void Run();
  void Answered(std::chrono::steady_clock::time_point asked);

  std::atomic<bool> m_stop{false};
  std::atomic<int> m_waiting{0};
  std::mutex m_mutex;
  std::chrono::steady_clock::time_point m_oldestUnanswered{};
  double m_longestMs = 0;
  std::thread m_thread;
};

}  // namespace kavo::bench

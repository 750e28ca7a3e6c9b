/*
 * Keeps recorded call strings in one process-wide vector, in the order they came, with a mutex
 * around each access so that threads can record at once.
 */
#include "tests/support/CallLog.h"

#include <algorithm>
#include <mutex>

namespace placeholder {
namespace {
std::mutex g_mutex;
std::vector<std::string> g_calls;
}  // namespace

void Record(const std::string& call) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.push_back(call);
}

// Returns a copy, so a caller can walk it without the lock while others record.
std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_calls;
}

void ClearCalls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.clear();
}

bool WasCalled(const std::string& call) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return std::find(g_calls.begin(), g_calls.end(), call) != g_calls.end();
}

}  // namespace placeholder

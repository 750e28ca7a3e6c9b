/*
 * Queues text makers under one mutex; a key stays known after its notice is taken, so it cannot
 * queue again before a reset.
 */
#include "core/OperatorNotices.h"

#include <mutex>
#include <set>

namespace kavo {
namespace {
std::mutex g_mutex;
std::set<std::string> g_keys;
std::vector<std::function<QString()>> g_pending;
}  // namespace

void PostOperatorNotice(const std::string& key, std::function<QString()> text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_keys.insert(key).second) return;
  g_pending.push_back(std::move(text));
}

std::vector<QString> TakeOperatorNotices() {
  std::vector<std::function<QString()>> taken;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Swapped out so the makers run unlocked; one that posts a notice itself would otherwise
    // deadlock.
    taken.swap(g_pending);
  }
  std::vector<QString> out;
  for (const auto& text : taken) out.push_back(text());
  return out;
}

void ResetOperatorNotices() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_keys.clear();
  g_pending.clear();
}

}  // namespace kavo

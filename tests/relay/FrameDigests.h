#pragma once
// The video frames a relay viewer receives, as digests of their bytes: how
// many came, and how many of them came before (the same frame twice).
#include <algorithm>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sdk/relk/Relk.h"

namespace relay_test {

class FrameDigests {
 public:
  // A RelkRealDataCallback; `user` is the FrameDigests.
  static int OnFrame(int, int, int, int media, const BYTE* data, int length, const _FRAME_INFO*, void* user) {
    auto* self = static_cast<FrameDigests*>(user);
    if (media != 0 || !data || length <= 0) return 1;
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->m_digests.push_back(std::hash<std::string>()(std::string(reinterpret_cast<const char*>(data), length)));
    return 1;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_digests.size();
  }
  // Frames since the first `from`, and how many of them repeat one that came before.
  std::pair<size_t, size_t> CountFrom(size_t from) {
    std::lock_guard<std::mutex> lock(m_mutex);
    from = std::min(from, m_digests.size());
    std::set<size_t> seen(m_digests.begin(), m_digests.begin() + from);
    size_t repeated = 0;
    for (size_t i = from; i < m_digests.size(); ++i) repeated += !seen.insert(m_digests[i]).second;
    return {m_digests.size() - from, repeated};
  }

 private:
  std::mutex m_mutex;
  std::vector<size_t> m_digests;
};

}  // namespace relay_test

#pragma once
// The calls that reached a test base's default, by name: a test sees what
// its host was asked without overriding each method. Any thread; the first
// 10,000 names are kept.
#include <mutex>
#include <string>
#include <vector>

namespace kavo::test {

class DefaultedCalls {
 public:
  std::vector<std::string> DefaultedNames() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_names;
  }

 protected:
  void Defaulted(const char* name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_names.size() < 10000) m_names.emplace_back(name);
  }

 private:
  mutable std::mutex m_mutex;
  mutable std::vector<std::string> m_names;
};

}  // namespace kavo::test

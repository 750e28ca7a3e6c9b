#pragma once
// The bookkeeping of the components' recording fakes: every call as the
// text "Method(arg,arg,...)", and a result chosen per method.
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CCallRecorder {
 public:
  // Records the call and returns the result set for the method (default 0).
  long Record(const std::string& method, const std::vector<std::string>& args);
  void SetResult(const std::string& method, long result);
  std::vector<std::string> Calls() const;
  std::vector<std::string> CallsOf(const std::string& method) const;
  void Clear();

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_calls;
  std::map<std::string, long> m_results;
};

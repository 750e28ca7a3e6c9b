/*
 * Stores calls as text in arrival order and answers them from a map of preset results, both behind
 * one mutex.
 */
#include "sdk/mirtel/CallRecorder.h"

long CCallRecorder::Record(const std::string& method, const std::vector<std::string>& args) {
  std::string call = method + "(";
  for (size_t i = 0; i < args.size(); ++i) call += (i ? "," : "") + args[i];
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.push_back(call + ")");
  auto it = m_results.find(method);
  return it == m_results.end() ? 0 : it->second;
}

void CCallRecorder::SetResult(const std::string& method, long result) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_results[method] = result;
}

std::vector<std::string> CCallRecorder::Calls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_calls;
}

std::vector<std::string> CCallRecorder::CallsOf(const std::string& method) const {
  std::vector<std::string> out;
  // Calls() returns a copy, so the filter runs without the lock. The "(" in the prefix keeps
  // "StopDownload" from matching "StopDownloadByTime(7,1)".
  for (const std::string& call : Calls())
    if (call.compare(0, method.size() + 1, method + "(") == 0) out.push_back(call);
  return out;
}

void CCallRecorder::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Only the calls go; results set with SetResult stay in force.
  m_calls.clear();
}

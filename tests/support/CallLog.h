#pragma once
// A process-wide log of calls by name: tests record their fakes' calls here
// to see what happened in which order.
#include <sstream>
#include <string>
#include <vector>

namespace placeholder {

// "Name(a,b,...)" for calls whose arguments a test compares.
template <typename... T>
std::string Call(const std::string& name, const T&... args) {
  std::ostringstream out;
  out << name << '(';
  const char* sep = "";
  ((out << sep << args, sep = ","), ...);
  out << ')';
  return out.str();
}

void Record(const std::string& call);
std::vector<std::string> Calls();
void ClearCalls();
bool WasCalled(const std::string& call);

}  // namespace placeholder

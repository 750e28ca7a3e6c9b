#pragma once
// Stand-ins for panels and services whose subsystems are not built yet.
// Each records the calls the main window makes, so the main window is
// complete and testable now; every class in this folder is to be replaced
// by the real one, after which this folder disappears.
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

#pragma once
// Stand-ins for panels and services whose subsystems are not built yet.
// Each records the calls the main window makes, so the main window is
// complete and testable now; every class in this folder is to be replaced
// by the real one, after which this folder disappears.
#include <string>
#include <vector>

namespace placeholder {

void Record(const std::string& call);
std::vector<std::string> Calls();
void ClearCalls();
bool WasCalled(const std::string& call);

}  // namespace placeholder

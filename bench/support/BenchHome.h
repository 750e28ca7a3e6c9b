#pragma once
// The data folder a benchmark starts the program on, written through the
// program's own configuration code: an administrator that logs in by
// itself, no exit confirmation, the devices of g_lstDevInfo, and the first
// `windows` of them open in a layout of `layout` windows at the start.
#include <string>

namespace kavo::bench {

// Sets KAVO_HOME and reads the folder's defaults; false without an administrator.
bool OpenBenchHome(const std::string& home);
// Saves the login, g_lstDevInfo and the open windows.
void SaveBenchHome(int layout, int windows);

}  // namespace kavo::bench

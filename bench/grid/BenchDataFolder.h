#pragma once
// The data folder the main window starts on: n cameras of the test RTSP
// servers, an administrator that logs in by itself, and n video windows in
// the n-window layout that open at the start.
#include <string>
#include <vector>

namespace kavo::bench {

// Writes the folder's files through the program's own configuration code.
// Camera i is on the server of rtspPorts[i % size]. subStreams: the
// cameras' default stream is the sub stream. Returns the process exit code.
int WriteBenchDataFolder(const std::string& home, const std::vector<int>& rtspPorts, int windows, bool subStreams);

}  // namespace kavo::bench

#pragma once
// The main window phase: the whole program started the way the operator
// starts it (automatic login, the saved windows opening), measured once every
// window paints, then closed the way a session end closes it.
#include <string>
#include <vector>

namespace kavo::bench {

// Runs the program on KAVO_HOME; prints the figures line (with the CPU time
// of the server processes); returns the exit code.
int RunMainWindow(int argc, char** argv, int windows, int seconds, std::vector<int> serverPids);

}  // namespace kavo::bench

#pragma once
// The whole program in the benchmark's own process, started the way the
// operator starts it ("kavo autologin" on KAVO_HOME) with nobody at the
// screen: every message box takes its first button. `poll` runs every
// pollMs on the program's own event loop with its main window (null until
// there is one) until it returns false; then the program closes the way a
// session end closes it, or ends at once while still in the login.
#include <functional>

class CLumoraDlg;

namespace kavo::bench {

// The program's exit code.
int RunWholeProgram(int argc, char** argv, int pollMs, const std::function<bool(CLumoraDlg*)>& poll);

}  // namespace kavo::bench

#pragma once
// One scenario of the stall benchmark inside the whole program: the main
// window started the way the operator starts it (automatic login, saved
// windows), the scenario's action once it shows, the UI thread's longest
// stall over the scenario, then the close a session end makes. Prints
// "RESULT stall=<ms> cpu=<s> seconds=<s> [took=<s>]".
#include <string>

namespace kavo::bench {

// scenario: "start" (the saved windows open), "drop" (the first device is
// dropped on window 1), "search" (the record page searches the first
// device by file over --days days from --from), "flood" (nothing more: the
// devices of the data folder flood their links).
int RunProgramScenario(int argc, char** argv, const std::string& scenario, int seconds);

}  // namespace kavo::bench

#pragma once
// The line commands by which a person or a script steers a running nvrsim:
//   refuse CMD | delay CMD MS | drop CMD | copies CMD N | malformed CMD |
//   children CMD | answer-as CMD OTHER | disconnect-on CMD | clear |
//   refuse-login on|off | hang-login on|off | throttle MS | fail-transfers on|off |
//   vanish on|off | never-return on|off | reboot-down MS | reboot |
//   disconnect | online CH | offline CH | version TEXT
#include <string>

class CNvrSim;

// Applies one line; false with a reason for a line that is not understood.
bool ApplyNvrControl(CNvrSim& sim, const std::string& line, std::string* error);

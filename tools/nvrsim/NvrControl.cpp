/*
 * Applies one line of text to the simulated recorder. The first word is looked up among the fault
 * kinds, which take a command number and in some cases a value; other words are tried against the
 * plain verbs in turn. A line that matches nothing, or whose arguments do not parse, changes
 * nothing and returns false with a reason. Words after the expected arguments are not looked at.
 */
#include "tools/nvrsim/NvrControl.h"

#include <map>
#include <sstream>

#include "tools/nvrsim/NvrSim.h"

namespace {

bool OnOff(const std::string& word, bool& on) {
  if (word != "on" && word != "off") return false;
  on = word == "on";
  return true;
}

}  // namespace

bool ApplyNvrControl(CNvrSim& sim, const std::string& line, std::string* error) {
  std::istringstream in(line);
  std::string verb;
  // Blank lines and # comments count as success, so a script may contain them.
  if (!(in >> verb) || verb[0] == '#') return true;
  auto fail = [&](const char* why) {
    if (error) *error = std::string(why) + ": " + line;
    return false;
  };
  // Per-command faults: each line sets one fault kind, keeping the others.
  static const std::map<std::string, int> kFaults = {{"refuse", 0},    {"delay", 1},        {"drop", 2},
                                                     {"copies", 3},    {"malformed", 4},    {"children", 5},
                                                     {"answer-as", 6}, {"disconnect-on", 7}};
  auto fault = kFaults.find(verb);
  if (fault != kFaults.end()) {
    int command = 0, value = 0;
    if (!(in >> command) || command <= 0) return fail("a command number is needed");
    // delay, copies and answer-as carry a number; the other kinds are plain switches.
    bool needsValue = fault->second == 1 || fault->second == 3 || fault->second == 6;
    if (needsValue && !(in >> value)) return fail("a value is needed");
    NvrFault f;
    auto faults = sim.Faults();
    // Starts from the faults already set for this command: "delay 100 500" followed by "copies 100
    // 2" leaves both in force.
    if (faults.count(command)) f = faults[command];
    switch (fault->second) {
      case 0: f.refuse = true; break;
      case 1: f.delayMs = value; break;
      case 2: f.drop = true; break;
      case 3: f.copies = value; break;
      case 4: f.malformed = true; break;
      case 5: f.children = true; break;
      case 6: f.otherCommand = value; break;
      case 7: f.disconnect = true; break;
    }
    sim.SetFault(command, f);
    return true;
  }
  std::string word;
  int number = 0;
  bool on = false;
  // The setters return nothing; the comma lets each line call one and still return true.
  if (verb == "clear") return sim.ClearFaults(), true;
  if (verb == "disconnect") return sim.DropConnections(), true;
  if (verb == "reboot") return sim.Reboot(), true;
  // The verb is compared first, so a line's arguments are read from the stream only by its own
  // verb. A word other than on or off falls through to the failure at the end.
  if (verb == "refuse-login" && in >> word && OnOff(word, on)) return sim.SetRefuseLogin(on), true;
  if (verb == "hang-login" && in >> word && OnOff(word, on)) return sim.SetHangLogin(on), true;
  if (verb == "fail-transfers" && in >> word && OnOff(word, on)) return sim.SetFailTransfers(on), true;
  if (verb == "vanish" && in >> word && OnOff(word, on)) return sim.SetVanishMidTransfer(on), true;
  if (verb == "never-return" && in >> word && OnOff(word, on)) return sim.SetNeverReturn(on), true;
  if (verb == "throttle" && in >> number) return sim.SetTransferDelayMs(number), true;
  if (verb == "reboot-down" && in >> number) return sim.SetRebootDownMs(number), true;
  // Lines count channels from 1, the simulator from 0: "online 1" sets channel 0.
  if ((verb == "online" || verb == "offline") && in >> number && number >= 1)
    return sim.SetChannelOnline(number - 1, verb == "online"), true;
  if (verb == "version" && in >> word) {
    sim.EditState([&](NvrState& s) { s.softwareVersion = word; });
    return true;
  }
  return fail("not understood");
}

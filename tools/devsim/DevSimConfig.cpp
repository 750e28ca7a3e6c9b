/*
 * Parses the INI-style text in two passes. The first walks the lines, remembers the current
 * section and stores each value in the last device opened or in the search and registry ports,
 * stopping at the first bad line. The second checks each device as a whole and has Complete fill
 * what was left empty, so the keys of a section may come in any order. On failure the output keeps
 * what was read up to then.
 */
#include "tools/devsim/DevSimConfig.h"

#include <arpa/inet.h>

#include <functional>
#include <map>
#include <sstream>

#include "sdk/findra/FactoryLogin.h"

namespace {

// The carriage return is in the set so that text with CRLF line ends parses too.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// True only if the whole string is a decimal number: "80x" stops after 2 of 3 characters and
// fails. Empty or overflowing text makes stol throw, which also yields false.
bool ToInt(const std::string& v, long& out) {
  try {
    size_t used = 0;
    out = std::stol(v, &used);
    return used == v.size();
  } catch (...) {
    return false;
  }
}

// Fills what a kind implies and the config left open.
void Complete(SimDeviceConfig& d, size_t index) {
  static const std::map<std::string, std::string> models = {{"ipc", "Kelvar-H5"},
                                                            {"nvr", "NVR-8"},
                                                            {"dvs", "Kelvar-40"},
                                                            {"decoder", "Kelvar-D1"}};
  // at() throws on a kind missing from the table, so the caller has to check the kind first.
  if (d.model.empty()) d.model = models.at(d.kind);
  char text[32];
  if (d.serial.empty()) {
    std::snprintf(text, sizeof text, "SIM%08zu", index + 1);
    d.serial = text;
  }
  if (d.mac.empty()) {
    // Index 300 is 0x12C and ends the address in 01-2C; the serial counts from 1, so the same
    // device is SIM00000301.
    std::snprintf(text, sizeof text, "02-4B-56-00-%02zX-%02zX", (index >> 8) & 0xFF, index & 0xFF);
    d.mac = text;
  }
  findra::FactoryLogin factory = findra::GetFactoryLogin();
  // An empty user or password, whether left out or written as `user =`, takes the factory one,
  // each on its own.
  if (d.user.empty()) d.user = factory.user;
  if (d.password.empty()) d.password = factory.password;
  if (d.IsNvr() && d.channels == 0) d.channels = 8;
  if (d.channelStates.empty()) d.channelStates.assign(static_cast<size_t>(d.channels), '1');
  // With 8 channels an empty text has become 11111111 by now, 1010 is padded to 10100000, and a
  // longer one is cut to 8.
  d.channelStates.resize(static_cast<size_t>(d.channels), '0');
}

}  // namespace

bool ParseDevSimConfig(const std::string& text, DevSimConfig& out, std::string* error) {
  out = DevSimConfig{};
  std::istringstream in(text);
  std::string line, section;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    // The comment is cut before anything else is looked at, so no value can contain # or ; and
    // `model = ab#12` stores ab.
    line = Trim(line.substr(0, line.find_first_of("#;")));
    if (line.empty()) continue;
    if (line.front() == '[') {
      if (line.back() != ']') return fail("unterminated section");
      section = Trim(line.substr(1, line.size() - 2));
      // Trimming turned `[device ]` into "device", which lacks the space and is refused below. So
      // section equals "device" only after a device was added, and devices.back() further down has
      // an element to return.
      if (section.rfind("device ", 0) == 0) {
        out.devices.emplace_back();
        out.devices.back().name = Trim(section.substr(7));
        section = "device";
      } else if (section != "search" && section != "registry") {
        return fail("unknown section [" + section + "]");
      }
      continue;
    }
    // Split at the first =, so a value may contain more of them.
    size_t eq = line.find('=');
    if (eq == std::string::npos) return fail("expected key = value");
    std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    long number = 0;
    bool isNumber = ToInt(value, number);
    if (section == "search" || section == "registry") {
      if (key != "port" || !isNumber || number < 0 || number > 65535) return fail("expected port = number");
      (section == "search" ? out.searchPort : out.registryPort) = static_cast<int>(number);
      continue;
    }
    if (section != "device") return fail("key outside a section");
    SimDeviceConfig& d = out.devices.back();
    // Both tables point into the current device, hence they are rebuilt for each line; a later
    // section can move the vector's elements.
    std::map<std::string, std::string*> texts = {{"kind", &d.kind},
                                                 {"address", &d.address},
                                                 {"user", &d.user},
                                                 {"password", &d.password},
                                                 {"model", &d.model},
                                                 {"serial", &d.serial},
                                                 {"mac", &d.mac},
                                                 {"netmask", &d.netmask},
                                                 {"gateway", &d.gateway},
                                                 {"dns1", &d.dns1},
                                                 {"dns2", &d.dns2},
                                                 {"version", &d.version},
                                                 {"channel_states", &d.channelStates},
                                                 {"record_folder", &d.recordFolder},
                                                 {"live_codec", &d.liveCodec},
                                                 {"recorder_faults", &d.recorderFaults},
                                                 {"recorder_password", &d.recorderPassword}};
    std::map<std::string, std::function<void(long)>> numbers = {
        {"port", [&](long v) { d.port = static_cast<int>(v); }},
        {"video_port", [&](long v) { d.videoPort = static_cast<int>(v); }},
        {"web_port", [&](long v) { d.webPort = static_cast<int>(v); }},
        {"cfg_port", [&](long v) { d.cfgPort = static_cast<int>(v); }},
        {"dhcp", [&](long v) { d.dhcp = static_cast<int>(v); }},
        {"channels", [&](long v) { d.channels = static_cast<int>(v); }},
        {"alarm_every", [&](long v) { d.alarmEvery = static_cast<int>(v); }},
        {"talk", [&](long v) { d.talk = v != 0; }},
        {"clock_offset", [&](long v) { d.clockOffset = v; }},
        {"records", [&](long v) { d.records = static_cast<int>(v); }},
        {"reboot_ms", [&](long v) { d.rebootMs = static_cast<int>(v); }},
        {"player_mode", [&](long v) { d.playerMode = static_cast<int>(v); }},
        {"replay_frames", [&](long v) { d.replayFrames = static_cast<int>(v); }},
        {"impostor", [&](long v) { d.impostor = v != 0; }},
        {"download_rate", [&](long v) { d.downloadRate = static_cast<int>(v); }},
        {"live", [&](long v) { d.live = v != 0; }},
        {"stream_fault", [&](long v) { d.streamFault = v != 0; }},
        {"flood_pings", [&](long v) { d.floodPings = v != 0; }},
        {"flood_states", [&](long v) { d.floodStates = v != 0; }},
        {"recorder", [&](long v) { d.recorder = v != 0; }},
        {"recorder_hang_login", [&](long v) { d.recorderHangLogin = v != 0; }},
        {"recorder_impostor", [&](long v) { d.recorderImpostor = v != 0; }},
        {"answer_video_port", [&](long v) { d.answerVideoPort = v; }},
        {"answer_control_port", [&](long v) { d.answerControlPort = v; }}};
    if (auto t = texts.find(key); t != texts.end()) {
      *t->second = value;
    } else if (auto n = numbers.find(key); n != numbers.end()) {
      // Negative numbers pass only for clock_offset and the answer_ keys: `clock_offset = -3600`
      // is stored, `port = -1` fails.
      if (!isNumber || (number < 0 && key != "clock_offset" && key.rfind("answer_", 0) != 0))
        return fail("expected a number for " + key);
      n->second(number);
    } else {
      return fail("unknown key " + key);
    }
  }
  for (size_t i = 0; i < out.devices.size(); ++i) {
    SimDeviceConfig& d = out.devices[i];
    lineNo = 0;
    if (d.kind != "ipc" && d.kind != "nvr" && d.kind != "dvs" && d.kind != "decoder")
      return fail("device " + d.name + ": unknown kind " + d.kind);
    in_addr addr;
    // Accepts dotted IPv4 only, which CDevSim::Start counts on when it looks for the prefix 127.
    if (inet_pton(AF_INET, d.address.c_str(), &addr) != 1)
      return fail("device " + d.name + ": address must be an IPv4 address");
    if (d.port > 65535) return fail("device " + d.name + ": bad port");
    if (d.liveCodec != "H264" && d.liveCodec != "H265")
      return fail("device " + d.name + ": live_codec is H264 or H265");
    // Checked before Complete, which sizes channelStates by this number.
    if (d.channels > 64) return fail("device " + d.name + ": at most 64 channels");
    if (d.recorder && !d.IsNvr()) return fail("device " + d.name + ": only an nvr answers the recorder SDK");
    Complete(d, i);
  }
  return true;
}

/*
 * Applies camera command texts to stored presets, timed tasks and one current motion. Handle picks
 * the fields out of the text by their tags, then either updates that state or, for the list
 * request, formats it into the reply and returns true. Homing times exist only for a number that
 * is also a preset, since both are set and cleared together.
 */
#include "tools/devsim/SimPtz.h"

#include <cstdlib>

namespace {

// A missing tag and an empty element both give an empty string.
std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  size_t b = text.find(open);
  if (b == std::string::npos) return {};
  b += open.size();
  size_t e = text.find(close, b);
  return e == std::string::npos ? std::string() : text.substr(b, e - b);
}

std::string Item(int n, const std::pair<std::string, std::string>& r) {
  return std::to_string(n) + "#" + r.first + "-" + r.second;
}

}  // namespace

void CSimPtz::Clear() {
  m_presets.clear();
  m_homing.clear();
  m_patrol.clear();
  m_scan.clear();
  m_motion.clear();
}

bool CSimPtz::Handle(const std::string& text, std::string& reply) {
  const std::string cmd = Between(text, "<cmd>", "</cmd>");
  const std::string preset = Between(text, "<preset>", "</preset>");
  // Missing or non-numeric text gives 0, which the n > 0 tests below turn away.
  const int n = std::atoi(preset.c_str());
  const Range range{Between(text, "<b>", "</b>"), Between(text, "<e>", "</e>")};
  const bool timed = !range.first.empty() && !range.second.empty();
  if (cmd == "setpreset" && n > 0) {
    m_presets.insert(n);
    // Setting the preset again without times keeps the earlier ones.
    if (timed) m_homing[n] = range;
  } else if (cmd == "clearpreset" && n > 0) {
    m_presets.erase(n);
    m_homing.erase(n);
  } else if (cmd == "SetOrbit" && n > 0 && timed) {
    m_patrol[n] = range;
  } else if (cmd == "DelOrbit") {
    // Needs no check of n: stored numbers are above 0, so erasing 0 does nothing.
    m_patrol.erase(n);
  } else if (cmd == "SetScan" && n > 0 && timed) {
    m_scan[n] = range;
  } else if (cmd == "DelScan") {
    m_scan.erase(n);
  } else if (cmd == "stop" || cmd == "OrbitStop" || cmd == "ScanOff") {
    // One field holds whatever is moving, so each of the three stop commands clears it.
    m_motion.clear();
  } else if (cmd == "GetPresetList") {
    reply = ListReply();
    return true;
  } else if (!cmd.empty() && cmd != "callpreset") {
    m_motion = cmd;
  }
  return false;
}

// Presets 1 and 2, the second homing from 08:00 to 09:00, plus patrol 1 from 10:00 to 11:00 give
// "3^1^2#08:00-09:00^s1#10:00-11:00^". Items come in ascending number within each group.
std::string CSimPtz::ListReply() const {
  std::string items;
  size_t count = 0;
  for (int p : m_presets) {
    auto h = m_homing.find(p);
    items += (h == m_homing.end() ? std::to_string(p) : Item(p, h->second)) + "^";
    ++count;
  }
  for (const auto& [no, r] : m_patrol) items += "s" + Item(no, r) + "^", ++count;
  for (const auto& [no, r] : m_scan) items += "o" + Item(no, r) + "^", ++count;
  return std::to_string(count) + "^" + items;
}

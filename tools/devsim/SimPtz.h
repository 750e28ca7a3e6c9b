#pragma once
// A simulated camera's PTZ state: presets, timed homing, patrol and line
// scan tasks, and whether a patrol, scan or auto pan runs. It answers the
// preset-list request in the camera reply grammar (count "^" items "^").
#include <map>
#include <set>
#include <string>
#include <utility>

class CSimPtz {
 public:
  // Applies one command text; true with `reply` set when the text asks for
  // the list.
  bool Handle(const std::string& text, std::string& reply);
  void Clear();
  std::string ListReply() const;
  // What moves now: "" when still, else the last motion command ("up", "auto",
  // "zoomtele", "Orbit", "ScanOn").
  const std::string& Motion() const { return m_motion; }
  size_t PresetCount() const { return m_presets.size(); }

 private:
  using Range = std::pair<std::string, std::string>;  // "HH:MM" begin and end
  std::set<int> m_presets;
  std::map<int, Range> m_homing, m_patrol, m_scan;
  std::string m_motion;
};

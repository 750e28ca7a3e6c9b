/*
 * Composes each command text from small tagged elements and hands them to JoinElements, which
 * places the separator run, so one Sep value decides the spacing of a whole text. FixedText
 * bypasses it and stays on one line.
 */
#include "ptz/PtzCommands.h"

#include <cstdio>

namespace ptz {

const char kPresetListRequest[] = "<xml>\n<cmd>GetPresetList</cmd>\n</xml>";

std::string JoinElements(const std::vector<std::string>& elements, Sep sep) {
  // Tabs come before blanks, so {8, 3} gives eight tabs and then three blanks. Neither count may
  // be negative, since it becomes an unsigned string length.
  const std::string run = std::string(sep.tabs, '\t') + std::string(sep.blanks, ' ');
  std::string text = "<xml>";
  // N elements carry N + 1 runs, the last one before the closing tag.
  for (const std::string& e : elements) text += run + e;
  return text + run + "</xml>";
}

namespace {
std::string Element(const char* name, const std::string& value) {
  return std::string("<") + name + ">" + value + "</" + name + ">";
}
// Minutes of the day with both parts padded to two digits: 545 gives "09:05".
std::string Clock(int minutes) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60, minutes % 60);
  return buf;
}
}  // namespace

std::string CmdText(const std::string& name, Sep sep) { return JoinElements({Element("cmd", name)}, sep); }

std::string MoveText(const std::string& name, int pan, int tilt, Sep sep) {
  return JoinElements({Element("cmd", name), Element("panspeed", std::to_string(pan)),
                       Element("tiltspeed", std::to_string(tilt))},
                      sep);
}

std::string PresetText(const std::string& name, const std::string& item, Sep sep) {
  return JoinElements({Element("cmd", name), Element("preset", item)}, sep);
}

std::string SetPresetText(const std::string& name, int number, Sep sep) {
  return JoinElements({Element("cmd", name), Element("preset", std::to_string(number)), Element("flag", "1")}, sep);
}

// The time range goes in as one element, so no run falls between its begin and end.
std::string TimedSetText(const std::string& name, int number, int beginMin, int endMin, Sep sep) {
  return JoinElements({Element("cmd", name), Element("preset", std::to_string(number)), Element("flag", "1"),
                       "<r><b>" + Clock(beginMin) + "</b><e>" + Clock(endMin) + "</e></r>"},
                      sep);
}

std::string FixedText(const std::string& name) { return "<xml>" + Element("cmd", name) + "</xml>"; }

}  // namespace ptz

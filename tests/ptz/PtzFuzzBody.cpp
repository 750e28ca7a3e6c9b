// Fuzz entry for the PTZ parsers of outside text: a camera's PTZ reply (the
// preset and timed-task grammar) and the keyboard's settings line. Built as
// a libFuzzer target in clang builds (ninja ptz_fuzz) and run over seeds and
// their mutations by ptz_tests everywhere.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ptz/KeyboardParams.h"
#include "ptz/PtzResponse.h"

namespace {
void Require(bool condition) {
  if (!condition) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ptz::PtzLists lists;
  if (ptz::ParsePtzResponse(text, lists)) {
    for (const std::string& p : lists.presets) Require(p.size() <= ptz::kItemTextMax);
    for (const auto* list : {&lists.homing, &lists.patrol, &lists.scan})
      for (const PtzTimedItem& item : *list) Require(std::memchr(item.szText, 0, sizeof item.szText) != nullptr);
  }
  std::vector<std::string> call, all;
  ptz::PtzComboItems(text, call, all);
  Require(call.size() <= all.size());
  ptz::KeyboardSettings settings;
  if (ptz::ParseKeyboardParams(text, settings)) {
    Require(settings.nStopBits >= 0 && settings.nStopBits <= 2);
    Require(settings.nParity >= 0 && settings.nParity <= 4);
  }
  std::vector<ptz::KbCommand> cmds = ptz::PackKeyboardData(data, size);
  size_t covered = 0;
  for (const ptz::KbCommand& c : cmds) {
    Require(c.nLen >= 1 && c.nLen <= 16);
    covered += static_cast<size_t>(c.nLen);
  }
  Require(covered == size);
  return 0;
}

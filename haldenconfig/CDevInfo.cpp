/*
 * Builds the keys of channel records and turns a status event's text into a bounded channel count
 * and an online map.
 */
#include "haldenconfig/CDevInfo.h"

#include <cstdio>

namespace halden {

std::string ChannelKey(const std::string& address, int channel) {
  char suffix[32];
  // The width pads but never cuts: 5 gives ":Channel_05", 120 gives ":Channel_120".
  std::snprintf(suffix, sizeof suffix, ":Channel_%02d", channel);
  return address + suffix;
}

static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int ParseChannelCount(const std::string& text) {
  size_t i = 0, end = text.size();
  while (i < end && IsBlank(text[i])) ++i;
  while (end > i && IsBlank(text[end - 1])) --end;
  if (i == end) return 0;
  long long value = 0;
  for (; i < end; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return 0;
    // Growth stops past the limit, so long input cannot overflow: "99999" stays at 999 and returns
    // 256.
    if (value <= kMaxChannels) value = value * 10 + (c - '0');
  }
  return value > kMaxChannels ? kMaxChannels : static_cast<int>(value);
}

std::string OnlineMapFromText(const std::string& text, int count) {
  std::string map(static_cast<size_t>(count > 0 ? count : 0), '0');
  for (size_t i = 0; i < map.size() && i < text.size(); ++i)
    if (text[i] == '1') map[i] = '1';
  return map;
}

}  // namespace halden

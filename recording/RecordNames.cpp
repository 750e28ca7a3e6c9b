/*
 * Judges a recording by its file name alone (start time, format, sound, stream) and paints its
 * length onto a minute map of the day.
 */
#include "recording/RecordNames.h"

#include <algorithm>
#include <cstring>

namespace recsearch {

namespace {
constexpr int kDayMinutes = 1440;

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}
}  // namespace

// The digits are not held to clock ranges: "250000" gives second 90000, which MarkRecordMinutes
// then refuses as minute 1500.
bool ParseStartSecond(const std::string& name, int* second) {
  if (name.size() < 6) return false;
  for (int i = 0; i < 6; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  auto two = [&](int i) { return (name[i] - '0') * 10 + (name[i + 1] - '0'); };
  *second = two(0) * 3600 + two(2) * 60 + two(4);
  return true;
}

bool IsRecordName(const std::string& name) { return EndsWith(name, ".avi") || EndsWith(name, ".mp4"); }

bool PassesMedia(const std::string& name, int media) {
  // Every recording holds video, those made with sound too: "Video" finds
  // them all, "Audio and Video" only those with sound.
  if (media == 1) return name.find("-vv") == std::string::npos;
  return true;
}

bool PassesStream(const std::string& name, int stream) {
  if (stream == 1) return EndsWith(name, "1.avi") || EndsWith(name, "1.mp4");
  if (stream == 2) return EndsWith(name, "2.avi") || EndsWith(name, "2.mp4") || EndsWith(name, "0.mp4");
  return true;
}

bool MarkRecordMinutes(std::string* map, int startSecond, int seconds, char letter) {
  if (!map || map->size() != static_cast<size_t>(kDayMinutes) || startSecond < 0) return false;
  const int minute = startSecond / 3600 * 60 + startSecond % 3600 / 60;
  if (minute >= kDayMinutes) return false;
  // 61 seconds take (61 + 59) / 60 = 2 minutes. Zero or negative lengths mark nothing, yet the
  // call still returns true. The sum is made in long long, so a length near the int limit cannot
  // overflow.
  const long long wanted = (static_cast<long long>(std::max(seconds, 0)) + 59) / 60;
  // Three minutes from 23:59 (minute 1439) mark 1440 - 1439 = 1 letter, so the fill stays inside
  // the map.
  const int marked = static_cast<int>(std::min<long long>(wanted, kDayMinutes - minute));
  std::fill_n(map->begin() + minute, marked, letter);
  return true;
}

}  // namespace recsearch

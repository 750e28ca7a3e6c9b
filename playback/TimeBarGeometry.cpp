/*
 * Converts between seconds of the day and pixels of the playback timeline, in both directions.
 * SpanSeconds sets the scale of each zoom, BeginAround and BeginFromSlider choose the view's first
 * second, and MarkX and HitTest then need that same begin and bar width to agree with each other.
 * The functions hold no state.
 */
#include "playback/TimeBarGeometry.h"

#include <algorithm>

namespace timebar {

int SpanSeconds(int zoom, int barWidth) {
  // Four pixels a minute here and two a second below: a 960-pixel bar spans 14400 seconds or 480.
  if (zoom == kZoomMinutes) return (barWidth / 4) * 60;
  if (zoom == kZoomSeconds) return barWidth / 2;
  return kDaySeconds;
}

int BeginAround(int zoom, int selSecond, int barWidth) {
  if (zoom == kZoomDay) return 0;
  const int span = SpanSeconds(zoom, barWidth);
  // The inner max keeps the clamp's bounds in order when the span exceeds a day. Second 43210 on a
  // 960-pixel bar in the minute zoom gives 36010, then 36000.
  const int begin = std::clamp(selSecond - span / 2, 0, std::max(0, kDaySeconds - span));
  // The minute zoom draws whole minutes: its view starts on one, as a slider
  // move makes it, so marks and clicks agree with the bars drawn.
  return zoom == kZoomMinutes ? begin / 60 * 60 : begin;
}

int BeginFromSlider(int zoom, int position, bool lineRight) {
  if (zoom != kZoomMinutes) return position;
  return position / 60 * 60 + (lineRight ? 60 : 0);
}

int MarkX(int zoom, int playPos, int begin, int barWidth) {
  if (zoom == kZoomDay) return static_cast<int>(static_cast<long long>(playPos) * barWidth / kDaySeconds);
  if (zoom == kZoomMinutes) {
    const int x = (playPos - begin) / 15;
    return x >= 0 && x <= barWidth ? x : -1;
  }
  const int x = std::max(0, (playPos - begin) * 2);
  return x < barWidth ? x : -1;
}

int HourTickX(int i, int barWidth) { return static_cast<int>(i * static_cast<double>(barWidth) / 48.0); }

int SecondScaleImage(int second) {
  // Eight hours at two pixels a second are 57600 pixels, so second 28800 is the first on image 1.
  const int px = second * 2;
  return px < 57600 ? 0 : px < 115200 ? 1 : 2;
}

std::vector<StripRun> StripRuns(const char* map, size_t length) {
  std::vector<StripRun> runs;
  if (!map) return runs;
  size_t n = 0;
  while (n < length && n < 1440 && map[n]) ++n;
  // Both ends of a run are inclusive: "AAB" gives 0 to 1 with index 2, then 2 to 2 with index 3.
  for (size_t first = 0; first < n;) {
    const char c = map[first];
    size_t last = first;
    while (last + 1 < n && map[last + 1] == c) ++last;
    runs.push_back({static_cast<int>(first), static_cast<int>(last), c == 'A' ? 2 : c == 'B' ? 3 : 4});
    first = last + 1;
  }
  return runs;
}

Hit HitTest(int x, int y, int zoom, int begin, int barWidth, int rowCount, bool doubleClick) {
  Hit hit;
  const int xb = x - kNameWidth;
  const int yr = y - kRowsTop;
  if (yr < 0 || barWidth <= 0) return hit;
  const int row = yr / kRowHeight;
  const int top = row * kRowHeight + kStripTop;
  if (row >= rowCount || !(top < yr && yr < top + 18)) return hit;
  hit.row = row;
  if (xb <= 0) {
    hit.onName = true;
    hit.second = kNameRow;
    return hit;
  }
  long long second = 0;
  // With begin 0 and xb 7, a single click gives 105 and a double click 60, because xb / 4 is cut
  // first.
  if (zoom == kZoomMinutes) second = doubleClick ? begin + (xb / 4) * 60 : begin + xb * 60 / 4;
  else if (zoom == kZoomSeconds) second = begin + xb / 2;
  else second = static_cast<long long>(xb) * kDaySeconds / barWidth;
  hit.onBar = true;
  hit.second = static_cast<int>(std::clamp<long long>(second, 0, kDaySeconds - 1));
  return hit;
}

}  // namespace timebar

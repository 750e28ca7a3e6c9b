#pragma once
// The arithmetic of the playback timeline, apart from its drawing: sizes,
// the visible span of each zoom, the x of a play mark and the (row, second)
// of a click. Everything is integer arithmetic on client coordinates.
#include <cstddef>
#include <vector>

namespace timebar {

enum Zoom { kZoomDay = 1, kZoomMinutes = 2, kZoomSeconds = 3 };

constexpr int kNameWidth = 84;    // the name column left of the bars
constexpr int kScaleHeight = 28;  // the time scale above the rows
constexpr int kRowsTop = 28;
constexpr int kRowHeight = 24;
constexpr int kStripTop = 2;  // a row's strip inside its 24 lines
constexpr int kStripHeight = 20;
constexpr int kBarTop = 3;  // the coloured bar inside the strip
constexpr int kBarBottom = 14;
constexpr int kBottomMargin = 62;  // scale above, slider and click box below
constexpr int kSliderHeight = 14;
constexpr int kDaySeconds = 86400;
constexpr int kNameRow = -100;  // the second of a double click on a row's name

inline int BarWidth(int clientWidth) { return clientWidth - kNameWidth; }
inline int RowsHeight(int clientHeight) { return clientHeight - kBottomMargin; }
inline int RowCount(int clientHeight) {
  return RowsHeight(clientHeight) > 0 ? RowsHeight(clientHeight) / kRowHeight : 0;
}

// Seconds the bar shows in zooms 2 and 3 (zoom 1 shows the day).
int SpanSeconds(int zoom, int barWidth);
// The left edge of the view when zooming in around a selected second (on a
// whole minute in zoom 2).
int BeginAround(int zoom, int selSecond, int barWidth);
// A slider move to `position`: zoom 2 keeps whole minutes; `lineRight` is
// the one-step move right, which in zoom 2 goes a minute on.
int BeginFromSlider(int zoom, int position, bool lineRight);

// x of a row's play mark on the bar, -1 when not visible.
int MarkX(int zoom, int playPos, int begin, int barWidth);

// The tick of hour scale i (0..48) on a bar of width w.
int HourTickX(int i, int barWidth);
// The 8-hour second-scale image (0, 1, 2) holding pixel 2*second.
int SecondScaleImage(int second);

// A run of equal letters of a minute map and the palette index it is drawn
// with: 2 schedule ('A'), 3 alarm ('B'), 4 anything else (no record).
struct StripRun {
  int first, last, index;
};
// The runs of a map of `length` letters (the map may come from a peer: at
// most 1440 are taken, a zero ends it early).
std::vector<StripRun> StripRuns(const char* map, size_t length);

struct Hit {
  int row = -1;    // the row band hit, -1 none
  int second = 0;  // second of the day (0..86399) or kNameRow
  bool onBar = false;
  bool onName = false;
};
// Where a click (or double click) at client (x, y) lands. A double click in
// zoom 2 gives whole minutes, a single click 15-second steps. Seconds are
// kept inside the day.
Hit HitTest(int x, int y, int zoom, int begin, int barWidth, int rowCount, bool doubleClick);

}  // namespace timebar

#pragma once
// The rules of the nine playback windows as plain functions: where each
// window sits for a split count, which window a new playback takes, and
// which file of a day plays at a second.
#include <QRect>

#include <array>
#include <functional>
#include <list>

#include "recording/RecSearchTypes.h"

namespace playback {

// Window rectangles inside the windows' area (its width, and PH, the
// windows' height: the area is PH + 5 high). Hidden windows get an empty
// rectangle. Split counts above nine are shown as nine: there are only
// nine windows.
std::array<QRect, kPlaybackWindows> PlayerRects(int splitCount, int curWnd, int areaWidth, int PH);

// Whether window w is shown by a split count (the selected window alone in split 1).
bool IsWindowShown(int w, int splitCount, int curWnd);

struct WindowQuery {
  std::function<bool(int)> exists;
  std::function<bool(int)> playing;
  std::function<bool(int)> namedByRow;  // a timeline row holds the window
};

// A result-list playback: the selected window when it exists and is idle
// (for a device's file also only when it is shown), else the first idle one.
int ChooseListWindow(int curWnd, int splitCount, bool frontEndFile, const WindowQuery& q);
// A timeline-row playback: an idle selected window is the only candidate
// and is taken when no row holds it; with the selected window busy (or none
// selected) the first shown window neither playing nor held by a row.
int ChooseRowWindow(int curWnd, int splitCount, const WindowQuery& q);

// The file of a day that plays at a second: its 1-based position, the
// item and the offset into it. False when the second is after the last file.
struct DayFilePick {
  int position = 0;
  const _REC_FILE_ITEM* item = nullptr;
  int offset = 0;
};
bool FindDayFile(const std::list<_REC_FILE_ITEM>& files, int second, DayFilePick& out);
// The file after 1-based position `current`; false when there is none.
bool NextDayFile(const std::list<_REC_FILE_ITEM>& files, int current, DayFilePick& out);

// The status column's text for a playing window: "Window" + number + ":" +
// "Playing..." in the interface language, no blanks.
QString WindowPlayingText(int window);

}  // namespace playback

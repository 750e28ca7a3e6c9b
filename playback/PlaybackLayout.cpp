#include "PlaybackLayout.h"

#include <algorithm>

#include "sys/StringTable.h"

namespace playback {

namespace {

int ShownCount(int splitCount) {
  return splitCount < 1 ? 1 : splitCount > kPlaybackWindows ? kPlaybackWindows : splitCount;
}

}  // namespace

std::array<QRect, kPlaybackWindows> PlayerRects(int splitCount, int curWnd, int A, int PH) {
  std::array<QRect, kPlaybackWindows> r{};
  const int count = ShownCount(splitCount);
  if (count == 1) {
    if (curWnd >= 0 && curWnd <= 3) r[curWnd] = QRect(3, 3, A - 11, PH);
  } else if (count == 2 || count == 4) {
    const int h = count == 2 ? PH : PH / 2 - 2;
    r[0] = QRect(3, 3, A / 2, h);
    r[1] = QRect(A / 2 + 8, 3, (A - 22) / 2, h);
    if (count == 4) {
      r[2] = QRect(3, PH / 2 + 5, A / 2, h);
      r[3] = QRect(A / 2 + 8, PH / 2 + 5, (A - 22) / 2, h);
    }
  } else {
    int n = 1;
    while (n * n < count) ++n;
    const int CW = A / n, CH = PH / n;
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        if (j * n + k < kPlaybackWindows) r[j * n + k] = QRect(k * CW + 2, j * CH + 2, CW - 4, CH - 4);
  }
  return r;
}

bool IsWindowShown(int w, int splitCount, int curWnd) {
  if (w < 0 || w >= kPlaybackWindows) return false;
  const int count = ShownCount(splitCount);
  if (count == 1) return w == curWnd && w <= 3;
  if (count == 2 || count == 4) return w < count;
  int n = 1;
  while (n * n < count) ++n;
  return w < n * n;
}

int ChooseListWindow(int curWnd, int splitCount, bool frontEndFile, const WindowQuery& q) {
  const bool curOk = curWnd >= 0 && curWnd < kPlaybackWindows && (!frontEndFile || curWnd < ShownCount(splitCount));
  if (curOk && q.exists(curWnd) && !q.playing(curWnd)) return curWnd;
  for (int w = 0; w < kPlaybackWindows; ++w)
    if (q.exists(w) && !q.playing(w)) return w;
  return -1;
}

int ChooseRowWindow(int curWnd, int splitCount, const WindowQuery& q) {
  if (curWnd >= 0 && curWnd < kPlaybackWindows && q.exists(curWnd) && !q.playing(curWnd))
    return q.namedByRow(curWnd) ? -1 : curWnd;
  // Only shown windows: a row never starts in a window the operator cannot see.
  for (int w = 0; w < kPlaybackWindows; ++w)
    if (IsWindowShown(w, splitCount, curWnd < 0 || curWnd >= kPlaybackWindows ? 0 : curWnd) && q.exists(w) &&
        !q.playing(w) && !q.namedByRow(w))
      return w;
  return -1;
}

bool FindDayFile(const std::list<_REC_FILE_ITEM>& files, int second, DayFilePick& out) {
  int j = 0;
  for (const _REC_FILE_ITEM& f : files) {
    ++j;
    if (second < f.startSecond) {  // before the first file, or in a gap: that file from its start
      out = DayFilePick{j, &f, 0};
      return true;
    }
    // The timeline marks whole minutes from the file's first one: a second
    // the row shows recorded plays the file, at most from its end (a file
    // being recorded holds more by now than when the day was searched).
    const int markedEnd = f.startSecond / 60 * 60 + (std::max(f.seconds, 0) + 59) / 60 * 60;
    if (second <= std::max(f.startSecond + f.seconds, markedEnd - 1)) {
      out = DayFilePick{j, &f, std::min(second - f.startSecond, f.seconds)};
      return true;
    }
  }
  return false;
}

bool NextDayFile(const std::list<_REC_FILE_ITEM>& files, int current, DayFilePick& out) {
  int j = 0;
  for (const _REC_FILE_ITEM& f : files) {
    if (++j > current) {
      out = DayFilePick{j, &f, 0};
      return true;
    }
  }
  return false;
}

QString WindowPlayingText(int window) { return CaptionedText(LoadNumberedString(497, window + 1), LoadString(504)); }

}  // namespace playback

/*
 * Turns a client rectangle and a display mode into window rectangles. The constructor finds the
 * mode in a table of layouts, divides the rectangle into equal cells and writes one rectangle per
 * window into the array that belongs to that mode. Reading a rectangle goes through the same
 * switch from mode to array, so a mode works only when the table and the switch both know it.
 */
#include "live/CVideoWndCoord.h"

#include <cstring>

namespace {

// One window in cells: position and size.
struct Cell {
  int cx, cy, sw, sh;
};

// The irregular layouts, in window index order.
const Cell kMode6[] = {{0, 0, 2, 2}, {2, 0, 1, 1}, {2, 1, 1, 1}, {2, 2, 1, 1}, {1, 2, 1, 1}, {0, 2, 1, 1}};
// One 3 x 3 window, then single cells down the right column and back along the bottom row: 9 + 7 =
// 16 cells fill the 4 x 4 grid.
const Cell kMode8[] = {{0, 0, 3, 3}, {3, 0, 1, 1}, {3, 1, 1, 1}, {3, 2, 1, 1},
                       {3, 3, 1, 1}, {2, 3, 1, 1}, {1, 3, 1, 1}, {0, 3, 1, 1}};
const Cell kMode10[] = {{0, 0, 2, 1}, {2, 0, 2, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}, {2, 1, 1, 1},
                        {3, 1, 1, 1}, {0, 2, 1, 1}, {1, 2, 1, 1}, {2, 2, 1, 1}, {3, 2, 1, 1}};
const Cell kMode13[] = {{0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}, {3, 0, 1, 1}, {0, 1, 1, 1},
                        {1, 1, 2, 2}, {3, 1, 1, 1}, {0, 2, 1, 1}, {3, 2, 1, 1}, {0, 3, 1, 1},
                        {1, 3, 1, 1}, {2, 3, 1, 1}, {3, 3, 1, 1}};

struct Layout {
  int mode, c, r;
  const Cell* cells;  // null: a c x r grid, row by row
};

const Layout kLayouts[] = {{1, 1, 1, nullptr},  {4, 2, 2, nullptr},  {6, 3, 3, kMode6},   {8, 4, 4, kMode8},
                           {9, 3, 3, nullptr},  {10, 4, 3, kMode10}, {13, 4, 4, kMode13}, {16, 4, 4, nullptr},
                           {25, 5, 5, nullptr}, {36, 6, 6, nullptr}, {49, 7, 7, nullptr}, {64, 8, 8, nullptr}};

const Layout* FindLayout(int mode) {
  for (const Layout& l : kLayouts)
    if (l.mode == mode) return &l;
  return nullptr;
}

const VideoWndRect kNoRect = {0, 0, 0, 0};

}  // namespace

CVideoWndCoord::CVideoWndCoord(int left, int top, int right, int bottom, int mode)
    : m_nLeft(left), m_nTop(top), m_nRight(right), m_nBottom(bottom), m_nMode(mode) {
  const Layout* layout = FindLayout(mode);
  VideoWndRect* out = ArrayOf(mode);
  if (!layout || !out) return;
  // In mode 6 a width of 1000 gives cells of 333 pixels, so the big window is 666 wide.
  const int a = (right - left) / layout->c;
  const int b = (bottom - top) / layout->r;
  for (int i = 0; i < mode; ++i) {
    // A regular grid computes its cell: window 5 of mode 16 lies in column 5 % 4 = 1, row 5 / 4 =
    // 1.
    Cell cell = layout->cells ? layout->cells[i] : Cell{i % layout->c, i / layout->c, 1, 1};
    out[i] = {left + cell.cx * a, top + cell.cy * b, cell.sw * a, cell.sh * b};
  }
}

CVideoWndCoord::~CVideoWndCoord() = default;

bool CVideoWndCoord::IsDisplayMode(int mode) { return FindLayout(mode) != nullptr; }

VideoWndRect* CVideoWndCoord::ArrayOf(int mode) {
  return const_cast<VideoWndRect*>(static_cast<const CVideoWndCoord*>(this)->ArrayOf(mode));
}

const VideoWndRect* CVideoWndCoord::ArrayOf(int mode) const {
  switch (mode) {
    case 1: return m_rc1;
    case 4: return m_rc4;
    case 6: return m_rc6;
    case 8: return m_rc8;
    case 9: return m_rc9;
    case 10: return m_rc10;
    case 13: return m_rc13;
    case 16: return m_rc16;
    case 25: return m_rc25;
    case 36: return m_rc36;
    case 49: return m_rc49;
    case 64: return m_rc64;
    default: return nullptr;
  }
}

const VideoWndRect& CVideoWndCoord::Rect(int i) const {
  const VideoWndRect* rects = ArrayOf(m_nMode);
  // An unknown mode has no array, so it ends here too.
  if (!rects || i < 0 || i >= m_nMode) return kNoRect;
  return rects[i];
}

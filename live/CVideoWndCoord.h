#pragma once
// The geometry of the video grid: for one display mode (named by its number
// of windows: 1, 4, 6, 8, 9, 10, 13, 16, 25, 36, 49 or 64) the rectangle of
// every window inside the manager's client rectangle. Cells are W / c by
// H / r pixels (integer division); the remainder at the right and the bottom
// stays uncovered, and nothing is clamped. Only the requested mode is filled.
#include <cstdint>

struct VideoWndRect {
  int32_t x, y, w, h;  // a position and a size, not two corners
};

class CVideoWndCoord {
 public:
  CVideoWndCoord(int left, int top, int right, int bottom, int mode);
  virtual ~CVideoWndCoord();

  static bool IsDisplayMode(int mode);
  // Rectangle i of the built mode; all zero outside it.
  const VideoWndRect& Rect(int i) const;
  int Mode() const { return m_nMode; }

  VideoWndRect m_rc1[1], m_rc4[4], m_rc6[6], m_rc8[8], m_rc9[9], m_rc10[10], m_rc13[13], m_rc16[16], m_rc25[25],
      m_rc36[36], m_rc49[49], m_rc64[64];
  int32_t m_nLeft, m_nTop, m_nRight, m_nBottom;
  int32_t m_nMode;

 private:
  VideoWndRect* ArrayOf(int mode);
  const VideoWndRect* ArrayOf(int mode) const;
};

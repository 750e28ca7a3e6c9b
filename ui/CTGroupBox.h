#pragma once
// A group frame whose top line runs through the middle of its caption,
// drawn as an etched line (or, with BS_FLAT, a flat one). The caption sits
// 10 pixels from the left (BS_LEFT or none) or right (BS_RIGHT) end, or in
// the middle (BS_CENTER); a disabled frame shows it embossed.
#include <QGroupBox>

#include "sys/WinTypes.h"

class CTGroupBox : public QGroupBox {
  Q_OBJECT
 public:
  explicit CTGroupBox(QWidget* parent = nullptr, DWORD style = 0);

  void SetStyle(DWORD style);
  DWORD GetStyle() const { return m_dwStyle; }

  // Where the caption " text " starts and ends for a width and caption width.
  static void CaptionEnds(DWORD style, int width, int captionWidth, int* leftEnd, int* rightEnd);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DWORD m_dwStyle;
};

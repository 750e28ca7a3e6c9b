#pragma once
// The time slider of the playback timeline, painted from the skin picture
// "Images/bar.bmp" of the program folder: its column 13 is the channel's
// ground (stretched over the whole slider), column 0 the ground outside the
// channel, columns 23 to 31 the thumb. Without a usable skin (missing, not
// decodable, narrower than 32 pixels) it is a standard slider.
#include <QImage>
#include <QSlider>

#include <string>

#include "sys/WinTypes.h"

class CSkinSlider : public QSlider {
  Q_OBJECT
 public:
  // The skin the program ships (Images/bar.bmp in the program folder).
  explicit CSkinSlider(QWidget* parent = nullptr);
  // The skin from that picture file (a plain slider when it is unusable).
  CSkinSlider(QWidget* parent, const std::string& skinFile);

  // Shows or hides the thumb, repainting at once when the value changes; 0.
  int ShowThumb(BOOL show);
  BOOL IsThumbShown() const { return m_bShowThumb; }
  bool HasSkin() const { return !m_skin.isNull(); }

  // The parts of the slider the skin columns go to.
  QRect ChannelRect() const;
  QRect ThumbRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_skin;
  BOOL m_bShowThumb = TRUE;
};

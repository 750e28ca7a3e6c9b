/*
 * Loads the skin once, at construction, and paints it in layers: the ground over the whole widget,
 * the strips outside the channel over that, the thumb last. Channel and thumb positions come from
 * the widget's style, so range and value stay those of QSlider. While m_skin is null, QSlider
 * paints everything and the thumb flag has no effect.
 */
#include "CSkinSlider.h"

#include <QPainter>
#include <QStyleOptionSlider>

#include "SkinFiles.h"
#include "core/AppUtils.h"

namespace {

constexpr int kGroundColumn = 13;
constexpr int kOutsideColumn = 0;
constexpr int kThumbColumn = 23;
constexpr int kThumbColumns = 9;
constexpr int kMinSkinWidth = kThumbColumn + kThumbColumns;

// Stretches a part of the skin onto a part of the slider.
void DrawImagePart(QPainter& p, const QImage& skin, const QRect& source, const QRect& target) {
  if (!target.isEmpty()) p.drawImage(target, skin, source);
}

}  // namespace

CSkinSlider::CSkinSlider(QWidget* parent) : CSkinSlider(parent, GetProgramPath() + "Images/bar.bmp") {}

CSkinSlider::CSkinSlider(QWidget* parent, const std::string& skinFile) : QSlider(Qt::Horizontal, parent) {
  QImage skin = kavo::ui::LoadImageFile(skinFile);
  // The thumb's last column needs a width of 23 + 9 = 32; a null image has width 0 and leaves
  // m_skin null too.
  if (skin.width() >= kMinSkinWidth) m_skin = skin;
}

int CSkinSlider::ShowThumb(BOOL show) {
  // Compared as truth values, so 2 after TRUE causes no repaint.
  if ((show != FALSE) != (m_bShowThumb != FALSE)) {
    m_bShowThumb = show ? TRUE : FALSE;
    repaint();
  }
  return 0;
}

QRect CSkinSlider::ChannelRect() const {
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
}

QRect CSkinSlider::ThumbRect() const {
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
}

void CSkinSlider::paintEvent(QPaintEvent* event) {
  if (m_skin.isNull()) {
    QSlider::paintEvent(event);
    return;
  }
  QPainter p(this);
  const int w = width(), h = height(), H = m_skin.height();
  DrawImagePart(p, m_skin, QRect(kGroundColumn, 0, 1, H), rect());
  const QRect channel = ChannelRect();
  // One past the channel's last pixel: left 5 and width 90 give 95, leaving a 5-pixel strip in a
  // 100-pixel slider.
  const int channelRight = channel.left() + channel.width();
  if (channel.left() != 0) DrawImagePart(p, m_skin, QRect(kOutsideColumn, 0, 1, H), QRect(0, 0, channel.left(), h));
  if (channelRight != w)
    DrawImagePart(p, m_skin, QRect(kOutsideColumn, 0, 1, H), QRect(channelRight, 0, w - channelRight, h));
  if (m_bShowThumb) DrawImagePart(p, m_skin, QRect(kThumbColumn, 0, kThumbColumns, H), ThumbRect());
}

#pragma once
// Converts a decoded picture (or a part of it) to an RGB32 image of a given
// size with swscale, reusing its context while the sizes stay the same.
#include <QImage>
#include <QRect>

struct AVFrame;
struct SwsContext;

namespace kavo {

class CFrameScaler {
 public:
  CFrameScaler() = default;
  ~CFrameScaler();
  CFrameScaler(const CFrameScaler&) = delete;
  CFrameScaler& operator=(const CFrameScaler&) = delete;

  // crop: picture pixels (empty = all); dst: the image size. flags: SWS_*.
  // out is reused when it has the size and nobody else holds it.
  bool Scale(const AVFrame* frame, QRect crop, const QSize& dst, bool flipVertical, int flags, QImage& out);

  // The picture's crop rectangle for a view given in picture fractions,
  // aligned to the chroma grid of the frame's format.
  static QRect CropFor(const AVFrame* frame, const QRectF& view);

 private:
  SwsContext* m_sws = nullptr;
};

}  // namespace kavo

#pragma once
// Converts a decoded picture (or a part of it) to an RGB32 image of a given
// size: 4:2:0 pictures (what cameras send) with libyuv, scaled in YUV and
// converted once at the target size; other pixel formats with swscale,
// whose context is reused while the sizes stay the same.
#include <QImage>
#include <QRect>

#include <cstdint>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace kavo {

class CFrameScaler {
 public:
  CFrameScaler() = default;
  ~CFrameScaler();
  CFrameScaler(const CFrameScaler&) = delete;
  CFrameScaler& operator=(const CFrameScaler&) = delete;

  // crop: picture pixels (empty = all); dst: the image size. flags: SWS_*
  // for swscale; SWS_FAST_BILINEAR asks libyuv for its cheaper filter too.
  // out is reused when it has the size and nobody else holds it.
  bool Scale(const AVFrame* frame, QRect crop, const QSize& dst, bool flipVertical, int flags, QImage& out);

  // The picture's crop rectangle for a view given in picture fractions,
  // aligned to the chroma grid of the frame's format.
  static QRect CropFor(const AVFrame* frame, const QRectF& view);

 private:
  bool ScaleYuv420(const AVFrame* frame, const uint8_t* const src[4], const int srcStride[4], QRect crop,
                   const QSize& dst, int flags, QImage& out);
  bool ScaleOther(const AVFrame* frame, const uint8_t* const src[4], const int srcStride[4], QRect crop,
                  const QSize& dst, int flags, QImage& out);

  SwsContext* m_sws = nullptr;
  std::vector<uint8_t> m_scaled;  // the 4:2:0 picture at the target size
};

}  // namespace kavo

#pragma once
// Scales a decoded picture (or a part of it) to a given size: into a 4:2:0
// frame that the screen converts as it paints it, or into an RGB32 image.
// 4:2:0 pictures (what cameras send) go through libyuv, scaled in YUV;
// other pixel formats through swscale, whose context is reused while the
// sizes stay the same.
#include <QImage>
#include <QRect>

#include <cstdint>

struct AVFrame;
struct SwsContext;

namespace kavo {

class CFrameScaler {
 public:
  CFrameScaler();
  ~CFrameScaler();
  CFrameScaler(const CFrameScaler&) = delete;
  CFrameScaler& operator=(const CFrameScaler&) = delete;

  // crop: picture pixels (empty = all); dst: the image size. flags: SWS_*
  // for swscale; SWS_FAST_BILINEAR asks libyuv for its cheaper filter too
  // (exactly half or a quarter of the size averages whole blocks either way).
  // out is reused when it has the size and nobody else holds it.
  bool Scale(const AVFrame* frame, QRect crop, const QSize& dst, bool flipVertical, int flags, QImage& out);

  // The same into a 4:2:0 frame. A 4:2:0 picture shown whole at its own
  // size is not copied: out then references the frame's own buffers.
  // Otherwise out is written in place when it is a writable 4:2:0 frame of
  // the size, else given new buffers.
  enum class Result { Failed, Referenced, Scaled };
  Result ScaleToYuv(const AVFrame* frame, QRect crop, const QSize& dst, bool flipVertical, int flags, AVFrame* out);

  // The picture's crop rectangle for a view given in picture fractions,
  // aligned to the chroma grid of the frame's format.
  static QRect CropFor(const AVFrame* frame, const QRectF& view);

 private:
  // Points src at the crop's corner of each plane (crop: empty = all).
  static bool PlanesAt(const AVFrame* frame, const QSize& dst, bool flipVertical, QRect& crop, const uint8_t* src[4],
                       int srcStride[4]);
  bool ScaleOther(const AVFrame* frame, const uint8_t* const src[4], const int srcStride[4], QRect crop,
                  const QSize& dst, int flags, QImage& out);

  SwsContext* m_sws = nullptr;
  AVFrame* m_scaled = nullptr;  // Scale's 4:2:0 picture at the target size
};

}  // namespace kavo

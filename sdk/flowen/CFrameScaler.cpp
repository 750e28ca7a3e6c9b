#include "CFrameScaler.h"

extern "C" {
#include <libavutil/common.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>

#include <algorithm>

namespace kavo {

namespace {

// swscale's vector code may write a little past the end of a row, so the
// images it fills get their own buffer with aligned rows and a tail.
QImage PaddedImage(const QSize& size) {
  int bpl = FFALIGN(size.width() * 4, 64);
  auto* buf = static_cast<uchar*>(av_malloc(size_t(bpl) * size.height() + 256));
  if (!buf) return QImage();
  return QImage(
      buf, size.width(), size.height(), bpl, QImage::Format_RGB32, [](void* p) { av_free(p); }, buf);
}

// An image the painter no longer holds is written again in place.
bool ReuseOrMake(const QSize& dst, QImage& out) {
  if (out.size() != dst || !out.isDetached() || out.bytesPerLine() % 64 != 0) out = PaddedImage(dst);
  return out.bits() != nullptr;
}

bool IsYuv420(AVPixelFormat format) { return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P; }

const libyuv::YuvConstants* MatrixOf(const AVFrame* frame) {
  const bool full = frame->color_range == AVCOL_RANGE_JPEG || frame->format == AV_PIX_FMT_YUVJ420P;
  if (frame->colorspace == AVCOL_SPC_BT709) return full ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
  return full ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
}

}  // namespace

CFrameScaler::~CFrameScaler() { sws_freeContext(m_sws); }

QRect CFrameScaler::CropFor(const AVFrame* frame, const QRectF& view) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  int alignX = desc ? 1 << desc->log2_chroma_w : 2;
  int alignY = desc ? 1 << desc->log2_chroma_h : 2;
  int x = static_cast<int>(view.x() * frame->width) / alignX * alignX;
  int y = static_cast<int>(view.y() * frame->height) / alignY * alignY;
  int w = std::max(alignX, static_cast<int>(view.width() * frame->width + 0.5));
  int h = std::max(alignY, static_cast<int>(view.height() * frame->height + 0.5));
  w = std::min(w, frame->width - x);
  h = std::min(h, frame->height - y);
  return QRect(x, y, w, h);
}

bool CFrameScaler::Scale(const AVFrame* frame, QRect crop, const QSize& dst, bool flipVertical, int flags,
                         QImage& out) {
  if (!frame || frame->width <= 0 || frame->height <= 0 || dst.isEmpty()) return false;
  auto format = static_cast<AVPixelFormat>(frame->format);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  if (!desc) return false;
  if (crop.isEmpty()) crop = QRect(0, 0, frame->width, frame->height);

  // Point each plane at the crop's top-left corner; to turn the picture
  // upside down, at its bottom-left corner, walking the rows backwards.
  int steps[4] = {0};
  av_image_fill_max_pixsteps(steps, nullptr, desc);
  const uint8_t* src[4] = {nullptr};
  int srcStride[4] = {0};
  for (int p = 0; p < 4 && frame->data[p]; ++p) {
    bool chroma = (p == 1 || p == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
    int shiftH = chroma ? desc->log2_chroma_h : 0;
    int px = chroma ? crop.x() >> desc->log2_chroma_w : crop.x();
    int py = crop.y() >> shiftH;
    int rows = AV_CEIL_RSHIFT(crop.height(), shiftH);
    src[p] = frame->data[p] + (py + (flipVertical ? rows - 1 : 0)) * frame->linesize[p] + px * steps[p];
    srcStride[p] = flipVertical ? -frame->linesize[p] : frame->linesize[p];
  }

  if (IsYuv420(format)) return ScaleYuv420(frame, src, srcStride, crop, dst, flags, out);
  return ScaleOther(frame, src, srcStride, crop, dst, flags, out);
}

bool CFrameScaler::ScaleYuv420(const AVFrame* frame, const uint8_t* const src[4], const int srcStride[4], QRect crop,
                               const QSize& dst, int flags, QImage& out) {
  const int w = dst.width(), h = dst.height();
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  const uint8_t* y = src[0];
  const uint8_t* u = src[1];
  const uint8_t* v = src[2];
  int sy = srcStride[0], su = srcStride[1], sv = srcStride[2];
  if (crop.size() != dst) {
    m_scaled.resize(size_t(w) * h + 2 * size_t(cw) * ch);
    uint8_t* dy = m_scaled.data();
    uint8_t* du = dy + size_t(w) * h;
    uint8_t* dv = du + size_t(cw) * ch;
    auto filter = flags & SWS_FAST_BILINEAR ? libyuv::kFilterLinear : libyuv::kFilterBilinear;
    if (libyuv::I420Scale(y, sy, u, su, v, sv, crop.width(), crop.height(), dy, w, du, cw, dv, cw, w, h, filter) != 0)
      return false;
    y = dy, u = du, v = dv;
    sy = w, su = sv = cw;
  }
  if (!ReuseOrMake(dst, out)) return false;
  return libyuv::I420ToARGBMatrix(y, sy, u, su, v, sv, out.bits(), static_cast<int>(out.bytesPerLine()),
                                  MatrixOf(frame), w, h) == 0;
}

bool CFrameScaler::ScaleOther(const AVFrame* frame, const uint8_t* const src[4], const int srcStride[4], QRect crop,
                              const QSize& dst, int flags, QImage& out) {
  auto format = static_cast<AVPixelFormat>(frame->format);
  m_sws = sws_getCachedContext(m_sws, crop.width(), crop.height(), format, dst.width(), dst.height(), AV_PIX_FMT_RGB32,
                               flags, nullptr, nullptr, nullptr);
  if (!m_sws) return false;
  if (!ReuseOrMake(dst, out)) return false;
  uint8_t* dstPlanes[4] = {out.bits(), nullptr, nullptr, nullptr};
  int dstStride[4] = {static_cast<int>(out.bytesPerLine()), 0, 0, 0};
  return sws_scale(m_sws, src, srcStride, 0, crop.height(), dstPlanes, dstStride) > 0;
}

}  // namespace kavo

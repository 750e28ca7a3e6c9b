#include "CFrameScaler.h"

extern "C" {
#include <libavutil/common.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <libyuv/scale.h>

#include <algorithm>

#include "sdk/flowen/YuvToScreen.h"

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

// A 4:2:0 frame of its own, of the given size, written again in place
// while nobody else holds it.
bool ReuseOrMakeYuv(const QSize& dst, AVFrame* out) {
  if (out->buf[0] && out->format == AV_PIX_FMT_YUV420P && out->width == dst.width() && out->height == dst.height() &&
      av_frame_is_writable(out))
    return true;
  av_frame_unref(out);
  out->format = AV_PIX_FMT_YUV420P;
  out->width = dst.width();
  out->height = dst.height();
  return av_frame_get_buffer(out, 0) == 0;
}

// Halving or quartering both axes (the chroma planes too) takes libyuv's
// rows that average whole blocks: cheaper than either general filter, which
// at a quarter reads two of every four rows and columns and lets a line one
// pixel wide vanish.
bool WholeBlocks(const QSize& from, const QSize& to) {
  const auto half = [](int n) { return (n + 1) / 2; };
  for (int k : {2, 4}) {
    const bool luma = to.width() * k == from.width() && to.height() * k == from.height();
    const bool chroma = half(to.width()) * k == half(from.width()) && half(to.height()) * k == half(from.height());
    if (luma && chroma) return true;
  }
  return false;
}

libyuv::FilterMode FilterFor(const QSize& from, const QSize& to, int flags) {
  if (WholeBlocks(from, to)) return libyuv::kFilterBox;
  return flags & SWS_FAST_BILINEAR ? libyuv::kFilterLinear : libyuv::kFilterBilinear;
}

}  // namespace

CFrameScaler::CFrameScaler() : m_scaled(av_frame_alloc()) {}

CFrameScaler::~CFrameScaler() {
  sws_freeContext(m_sws);
  av_frame_free(&m_scaled);
}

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

bool CFrameScaler::PlanesAt(const AVFrame* frame, const QSize& dst, bool flipVertical, QRect& crop,
                            const uint8_t* src[4], int srcStride[4]) {
  if (!frame || frame->width <= 0 || frame->height <= 0 || dst.isEmpty()) return false;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  if (!desc) return false;
  if (crop.isEmpty()) crop = QRect(0, 0, frame->width, frame->height);

  // Point each plane at the crop's top-left corner; to turn the picture
  // upside down, at its bottom-left corner, walking the rows backwards.
  int steps[4] = {0};
  av_image_fill_max_pixsteps(steps, nullptr, desc);
  for (int p = 0; p < 4; ++p) {
    src[p] = nullptr;
    srcStride[p] = 0;
  }
  for (int p = 0; p < 4 && frame->data[p]; ++p) {
    bool chroma = (p == 1 || p == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
    int shiftH = chroma ? desc->log2_chroma_h : 0;
    int px = chroma ? crop.x() >> desc->log2_chroma_w : crop.x();
    int py = crop.y() >> shiftH;
    int rows = AV_CEIL_RSHIFT(crop.height(), shiftH);
    src[p] = frame->data[p] + (py + (flipVertical ? rows - 1 : 0)) * frame->linesize[p] + px * steps[p];
    srcStride[p] = flipVertical ? -frame->linesize[p] : frame->linesize[p];
  }
  return true;
}

bool CFrameScaler::Scale(const AVFrame* frame, QRect crop, const QSize& dst, bool flipVertical, int flags,
                         QImage& out) {
  if (frame && IsYuv420(static_cast<AVPixelFormat>(frame->format))) {
    // Scaled in YUV, converted once at the target size.
    const Result scaled = ScaleToYuv(frame, crop, dst, flipVertical, flags, m_scaled);
    const bool ok = scaled != Result::Failed && YuvToRgbImage(m_scaled, out);
    if (scaled == Result::Referenced) av_frame_unref(m_scaled);  // the caller's frame
    return ok;
  }
  const uint8_t* src[4];
  int srcStride[4];
  if (!PlanesAt(frame, dst, flipVertical, crop, src, srcStride)) return false;
  return ScaleOther(frame, src, srcStride, crop, dst, flags, out);
}

CFrameScaler::Result CFrameScaler::ScaleToYuv(const AVFrame* frame, QRect crop, const QSize& dst, bool flipVertical,
                                              int flags, AVFrame* out) {
  const uint8_t* src[4];
  int srcStride[4];
  if (!PlanesAt(frame, dst, flipVertical, crop, src, srcStride)) return Result::Failed;
  const auto format = static_cast<AVPixelFormat>(frame->format);
  const bool yuv420 = IsYuv420(format);
  if (yuv420 && !flipVertical && crop == QRect(0, 0, frame->width, frame->height) && dst == crop.size()) {
    av_frame_unref(out);
    return av_frame_ref(out, frame) == 0 ? Result::Referenced : Result::Failed;
  }
  if (!ReuseOrMakeYuv(dst, out)) return Result::Failed;
  bool ok = false;
  if (yuv420) {
    const auto filter = FilterFor(crop.size(), dst, flags);
    ok = libyuv::I420Scale(src[0], srcStride[0], src[1], srcStride[1], src[2], srcStride[2], crop.width(),
                           crop.height(), out->data[0], out->linesize[0], out->data[1], out->linesize[1], out->data[2],
                           out->linesize[2], dst.width(), dst.height(), filter) == 0;
    out->color_range = format == AV_PIX_FMT_YUVJ420P ? AVCOL_RANGE_JPEG : frame->color_range;
  } else {
    // swscale turns a full-range source into limited range on the way.
    m_sws = sws_getCachedContext(m_sws, crop.width(), crop.height(), format, dst.width(), dst.height(),
                                 AV_PIX_FMT_YUV420P, flags, nullptr, nullptr, nullptr);
    ok = m_sws && sws_scale(m_sws, src, srcStride, 0, crop.height(), out->data, out->linesize) > 0;
    out->color_range = AVCOL_RANGE_MPEG;
  }
  out->colorspace = frame->colorspace;
  return ok ? Result::Scaled : Result::Failed;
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

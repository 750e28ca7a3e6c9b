#include "sdk/flowen/YuvToScreen.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <libyuv/convert_argb.h>

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <vector>

namespace kavo {
namespace {

// libyuv's ARGB is B, G, R, A in memory: Qt's 32-bit formats on a
// little-endian machine. The alpha it writes is 255, valid premultiplied.
bool TakesArgb(QImage::Format format) {
  if (QSysInfo::ByteOrder != QSysInfo::LittleEndian) return false;
  return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
         format == QImage::Format_ARGB32_Premultiplied;
}

// Converts the part r of the picture (r's corner on the chroma grid) to dst.
void ConvertAligned(const AVFrame* pic, const QRect& r, uint8_t* dst, int dstStride) {
  const int x = r.x(), y = r.y();
  libyuv::I420ToARGBMatrix(pic->data[0] + y * pic->linesize[0] + x, pic->linesize[0],
                           pic->data[1] + (y / 2) * pic->linesize[1] + x / 2, pic->linesize[1],
                           pic->data[2] + (y / 2) * pic->linesize[2] + x / 2, pic->linesize[2], dst, dstStride,
                           YuvMatrixOf(pic), r.width(), r.height());
}

// Where the picture's pixel p lands in the image.
struct Placement {
  uint8_t* bits;
  int stride;
  QPoint corner;  // the picture's top-left pixel in the image
  uint8_t* At(const QPoint& p) const {
    return bits + ptrdiff_t(corner.y() + p.y()) * stride + ptrdiff_t(corner.x() + p.x()) * 4;
  }
};

// A part whose corner is off the chroma grid (one row or one column of a
// clipped picture): converted from the grid into scratch, then copied.
void ConvertOffGrid(const AVFrame* pic, const QRect& r, const Placement& to, std::vector<uint8_t>& scratch) {
  const QRect grid(QPoint(r.x() & ~1, r.y() & ~1), r.bottomRight());
  scratch.resize(size_t(grid.width()) * grid.height() * 4);
  ConvertAligned(pic, grid, scratch.data(), grid.width() * 4);
  for (int row = r.top(); row <= r.bottom(); ++row)
    std::memcpy(to.At(QPoint(r.x(), row)),
                scratch.data() + (size_t(row - grid.y()) * grid.width() + (r.x() - grid.x())) * 4,
                size_t(r.width()) * 4);
}

// Converts the part r (picture pixels) of the picture into the image.
void ConvertPart(const AVFrame* pic, QRect r, const Placement& to, std::vector<uint8_t>& scratch) {
  if (!r.isEmpty() && (r.y() & 1)) {
    ConvertOffGrid(pic, QRect(r.x(), r.y(), r.width(), 1), to, scratch);
    r.setTop(r.top() + 1);
  }
  if (!r.isEmpty() && (r.x() & 1)) {
    ConvertOffGrid(pic, QRect(r.x(), r.y(), 1, r.height()), to, scratch);
    r.setLeft(r.left() + 1);
  }
  if (!r.isEmpty()) ConvertAligned(pic, r, to.At(r.topLeft()), to.stride);
}

bool IsYuv420(int format) { return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P; }

}  // namespace

const libyuv::YuvConstants* YuvMatrixOf(const AVFrame* frame) {
  const bool full = frame->color_range == AVCOL_RANGE_JPEG || frame->format == AV_PIX_FMT_YUVJ420P;
  if (frame->colorspace == AVCOL_SPC_BT709) return full ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
  return full ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
}

bool YuvToRgbImage(const AVFrame* picture, QImage& out) {
  if (!picture || !IsYuv420(picture->format) || picture->width <= 0 || picture->height <= 0) return false;
  const QSize size(picture->width, picture->height);
  if (out.size() != size || out.format() != QImage::Format_RGB32 || !out.isDetached())
    out = QImage(size, QImage::Format_RGB32);
  if (out.isNull()) return false;
  ConvertAligned(picture, QRect(QPoint(0, 0), size), out.bits(), static_cast<int>(out.bytesPerLine()));
  return true;
}

bool YuvIntoPainterImage(QPainter& painter, const QRect& target, const AVFrame* picture) {
  if (!picture || !IsYuv420(picture->format) || target.size() != QSize(picture->width, picture->height)) return false;
  QPaintEngine* engine = painter.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster) return false;
  QPaintDevice* device = engine->paintDevice();
  if (!device || device->devType() != QInternal::Image) return false;
  auto* image = static_cast<QImage*>(device);
  // Written in place: the image must be the painter's own (not shared), in
  // a format libyuv writes, and the painter must put pixels 1:1.
  if (!TakesArgb(image->format()) || !image->isDetached() || painter.hasClipping() || painter.opacity() != 1.0)
    return false;
  const auto mode = painter.compositionMode();
  if (mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_Source) return false;
  const QTransform& t = painter.deviceTransform();
  if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy())) return false;
  const QRect placed = target.translated(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
  // The system clip is what this widget may paint now: its visible part
  // that needs painting, without the opaque widgets above it.
  QRegion clip = engine->systemClip();
  if (clip.isEmpty()) clip = QRegion(image->rect());
  clip &= QRegion(placed) & QRegion(image->rect());
  const Placement to{image->bits(), static_cast<int>(image->bytesPerLine()), placed.topLeft()};
  std::vector<uint8_t> scratch;
  for (const QRect& r : clip) ConvertPart(picture, r.translated(-placed.topLeft()), to, scratch);
  return true;
}

}  // namespace kavo

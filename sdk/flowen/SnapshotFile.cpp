/*
 * Names and writes snapshot files. SnapshotPath and WriteSnapshot both check the format through
 * Extension, whose null marks an unknown one. Raw output goes plane by plane through WriteYuv420,
 * while JPG and BMP pass through a QImage that Qt encodes. Once writing has begun, a failure on
 * either path ends in the same removal of the file.
 */
#include "SnapshotFile.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "sdk/flowen/CFrameScaler.h"
#include "sdk/flowen/IFlowenCtrl.h"

namespace kavo {
namespace {

const char* Extension(long format) {
  switch (format) {
    case kSnapRawYuv: return ".yuv";
    case kSnapJpg: return ".jpg";
    case kSnapBmp: return ".bmp";
    default: return nullptr;
  }
}

bool WriteYuv420(const AVFrame* frame, QFile& file) {
  int w = frame->width, h = frame->height;
  AVFrame* yuv = nullptr;
  const AVFrame* src = frame;
  // These two formats share one plane layout and differ only in value range, so neither needs
  // converting.
  if (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P) {
    yuv = av_frame_alloc();
    yuv->format = AV_PIX_FMT_YUV420P;
    yuv->width = w;
    yuv->height = h;
    SwsContext* sws = sws_getContext(w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_YUV420P,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    bool ok = sws && av_frame_get_buffer(yuv, 0) == 0 &&
              sws_scale(sws, frame->data, frame->linesize, 0, h, yuv->data, yuv->linesize) > 0;
    sws_freeContext(sws);
    if (!ok) {
      av_frame_free(&yuv);
      return false;
    }
    src = yuv;
  }
  bool ok = true;
  for (int p = 0; p < 3 && ok; ++p) {
    // Odd sizes round chroma up: a 5x3 picture writes 15 bytes of Y, then 3x2 = 6 each of U and V.
    int pw = p == 0 ? w : (w + 1) / 2;
    int ph = p == 0 ? h : (h + 1) / 2;
    // Rows go out singly because linesize may exceed the visible width, and that padding must stay
    // out of the file.
    for (int y = 0; y < ph && ok; ++y)
      ok = file.write(reinterpret_cast<const char*>(src->data[p] + y * src->linesize[p]), pw) == pw;
  }
  // Still null when the source was written directly, which av_frame_free accepts.
  av_frame_free(&yuv);
  return ok;
}

}  // namespace

std::string SnapshotPath(const std::string& prefixUtf8, long format, const QDateTime& when) {
  const char* ext = Extension(format);
  if (!ext) return {};
  std::string prefix = prefixUtf8;
  std::replace(prefix.begin(), prefix.end(), '\\', '/');
  std::string stamp = when.toString("yyyyMMddhhmmsszzz").toStdString();
  // The prefix "pics/" gets the stamp directly and "pics/cam" becomes "pics/cam_" plus the stamp;
  // an empty prefix counts as a folder.
  bool folder = prefix.empty() || prefix.back() == '/';
  return prefix + (folder ? "" : "_") + stamp + ext;
}

bool WriteSnapshot(const AVFrame* frame, long format, const std::string& pathUtf8) {
  if (!frame || frame->width <= 0 || frame->height <= 0 || !Extension(format)) return false;
  QString path = QString::fromStdString(pathUtf8);
  QDir().mkpath(QFileInfo(path).absolutePath());
  bool ok = false;
  if (format == kSnapRawYuv) {
    QFile file(path);
    // Writes may only be buffered, so the flush brings a late disk error into the result.
    ok = file.open(QIODevice::WriteOnly) && WriteYuv420(frame, file) && file.flush();
    file.close();
  } else {
    CFrameScaler scaler;
    QImage image;
    ok = scaler.Scale(frame, QRect(), QSize(frame->width, frame->height), false, SWS_BICUBIC, image) &&
         image.save(path, format == kSnapJpg ? "JPG" : "BMP", 90);
  }
  if (!ok) QFile::remove(path);
  return ok;
}

}  // namespace kavo

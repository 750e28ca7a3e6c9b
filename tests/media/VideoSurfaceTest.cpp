// The video surface paints its picture straight into the window's backing
// store: each pixel where the picture is placed, as the picture converted
// whole would show it, and nothing outside what the widget may paint.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QWidget>

#include <cstring>
#include <functional>
#include <memory>

#include "MediaTestSupport.h"
#include "sdk/flowen/CFrameScaler.h"
#include "sdk/flowen/CVideoSurface.h"
#include "sdk/flowen/ZoomState.h"

namespace kavo::test {
namespace {

// A 4:2:0 picture whose luma and both chroma planes change from pixel to
// pixel, so that a picture placed or sampled one pixel off shows.
AVFrame* PatternFrame(int w, int h) {
  AVFrame* f = av_frame_alloc();
  f->format = AV_PIX_FMT_YUV420P;
  f->width = w;
  f->height = h;
  if (av_frame_get_buffer(f, 0) != 0) return f;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f->data[0][y * f->linesize[0] + x] = uint8_t(16 + (x * 3 + y * 5) % 220);
  for (int y = 0; y < (h + 1) / 2; ++y)
    for (int x = 0; x < (w + 1) / 2; ++x) {
      f->data[1][y * f->linesize[1] + x] = uint8_t(16 + (x * 11 + y * 3) % 224);
      f->data[2][y * f->linesize[2] + x] = uint8_t(240 - (x * 5 + y * 13) % 224);
    }
  return f;
}

// Paints a surface the way the players do: black bars, the picture
// letterboxed, mirrored on demand by the painter.
class SurfaceWidget : public QWidget {
 public:
  explicit SurfaceWidget(QWidget* parent) : QWidget(parent), surface(this) { setAttribute(Qt::WA_OpaquePaintEvent); }
  bool mirror = false;
  int paints = 0;
  CVideoSurface surface;

 protected:
  bool event(QEvent* e) override { return surface.HandleEvent(e) || QWidget::event(e); }
  void resizeEvent(QResizeEvent*) override { surface.SetTarget(width(), height()); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    surface.Paint([&](const CVideoSurface::Front& front) {
      const QRect shown = front.IsNull() ? QRect() : DisplayRect(size(), front.Size(), false);
      for (const QRect& r : QRegion(rect()).subtracted(shown)) painter.fillRect(r, Qt::black);
      if (mirror) painter.setTransform(QTransform(-1, 0, 0, 1, width(), 0));
      front.Draw(painter, shown);
    });
    ++paints;
  }
};

QWidget* Filled(QWidget* parent, const QColor& color, const QRect& at) {
  auto* w = new QWidget(parent);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, color);
  w->setPalette(p);
  w->setAutoFillBackground(true);
  w->setGeometry(at);
  return w;
}

struct SurfaceCase {
  const char* name;
  QSize picture;  // the frame's size; the widget is 260x190
  bool flipVertical;
  bool mirror;
};

class VideoSurfaceTest : public ::testing::TestWithParam<SurfaceCase> {};

TEST_P(VideoSurfaceTest, PictureLandsWhereItIsPlacedAndNowhereElse) {
  const SurfaceCase c = GetParam();
  // The widget sits at odd coordinates inside a parent that cuts it off
  // right and below, with an opaque widget over part of it and a neighbour
  // beside the parent: the picture must not reach either.
  QWidget window;
  window.setGeometry(0, 0, 420, 320);
  Filled(&window, Qt::gray, window.rect());
  QWidget* clipper = Filled(&window, Qt::darkGray, QRect(11, 9, 200, 150));
  auto* video = new SurfaceWidget(clipper);
  video->setGeometry(3, 5, 260, 190);
  video->mirror = c.mirror;
  QWidget* cover = Filled(clipper, Qt::green, QRect(51, 37, 33, 21));
  QWidget* neighbour = Filled(&window, Qt::blue, QRect(211, 9, 150, 250));
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return video->paints > 0; }));

  std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(PatternFrame(c.picture.width(), c.picture.height()),
                                                     [](AVFrame* f) { av_frame_free(&f); });
  ASSERT_TRUE(frame->buf[0]);
  const QRect shown = DisplayRect(video->size(), c.picture, false);
  CFrameScaler scaler;
  ASSERT_TRUE(video->surface.Publish(scaler, frame.get(), QRect(), shown.size(), c.flipVertical, SWS_BILINEAR));
  // The picture converted whole, the reference for each pixel.
  QImage expected;
  CFrameScaler reference;
  ASSERT_TRUE(reference.Scale(frame.get(), QRect(), shown.size(), c.flipVertical, SWS_BILINEAR, expected));
  if (c.mirror) expected = expected.mirrored(true, false);
  const int before = video->paints;
  video->surface.RequestRepaint();  // the player's repaint: this widget alone
  ASSERT_TRUE(WaitUntil([&] { return video->paints > before; }));
  QApplication::processEvents();

  const QImage screen = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  const QImage grabbed = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QPoint videoAt = video->mapTo(&window, QPoint(0, 0));
  const QRect visible = QRect(videoAt, video->size()) & QRect(clipper->pos(), clipper->size());
  const QRect covered(cover->mapTo(&window, QPoint(0, 0)), cover->size());
  const QRect picture = shown.translated(videoAt);
  for (const QImage* image : {&screen, &grabbed}) {
    const char* which = image == &screen ? "backing store" : "grab";
    int wrong = 0;
    for (int y = 0; y < window.height() && wrong < 5; ++y)
      for (int x = 0; x < window.width() && wrong < 5; ++x) {
        const QPoint p(x, y);
        QRgb want;
        if (covered.contains(p)) want = QColor(Qt::green).rgb();
        else if (visible.contains(p))
          want = picture.contains(p) ? expected.pixel(p - picture.topLeft()) : qRgb(0, 0, 0);
        else if (QRect(neighbour->pos(), neighbour->size()).contains(p)) want = QColor(Qt::blue).rgb();
        else if (QRect(clipper->pos(), clipper->size()).contains(p)) want = QColor(Qt::darkGray).rgb();
        else want = QColor(Qt::gray).rgb();
        const QRgb got = image->pixel(p) | 0xff000000;
        if (got != want) {
          ADD_FAILURE() << which << " at " << x << "," << y << ": " << std::hex << got << " instead of " << want;
          ++wrong;
        }
      }
  }
}

// A full-HD grid of lines one pixel wide, every fourth row and column:
// shown at half or a quarter of its size in a grid of windows, each line
// keeps its share of every block instead of falling between the samples.
TEST(FrameScalerTest, ThinLinesKeepTheirWeightAtHalfAndQuarterSize) {
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = 1920;
  frame->height = 1080;
  ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
  for (int y = 0; y < 1080; ++y)
    for (int x = 0; x < 1920; ++x) frame->data[0][y * frame->linesize[0] + x] = x % 4 == 0 || y % 4 == 0 ? 235 : 16;
  for (int p = 1; p < 3; ++p)
    for (int y = 0; y < 540; ++y) std::memset(frame->data[p] + y * frame->linesize[p], 128, 960);
  const int bright = 7, dark = 9;  // of each 4x4 block
  const int blockMean = (bright * 235 + dark * 16) / 16;
  for (const int flags : {SWS_BILINEAR, SWS_FAST_BILINEAR})
    for (const QSize size : {QSize(960, 540), QSize(480, 270)}) {
      CFrameScaler scaler;
      std::unique_ptr<AVFrame, void (*)(AVFrame*)> out(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
      ASSERT_EQ(scaler.ScaleToYuv(frame.get(), QRect(), size, false, flags, out.get()), CFrameScaler::Result::Scaled);
      // Averaged over 4x4 blocks of the shown picture, which spans 8x8 (half)
      // or 16x16 (quarter) of the source: the lines' weight is kept.
      long sum = 0;
      for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) sum += out->data[0][y * out->linesize[0] + x];
      const double mean = double(sum) / (size.width() * size.height());
      EXPECT_NEAR(mean, blockMean, 4) << size.width() << "x" << size.height() << " flags " << flags;
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, VideoSurfaceTest,
                         ::testing::Values(SurfaceCase{"Scaled", QSize(176, 144), false, false},
                                           SurfaceCase{"OwnSize", QSize(238, 174), false, false},
                                           SurfaceCase{"FlippedUpsideDown", QSize(352, 288), true, false},
                                           SurfaceCase{"Mirrored", QSize(176, 144), false, true}),
                         [](const ::testing::TestParamInfo<SurfaceCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kavo::test

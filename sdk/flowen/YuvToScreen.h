#pragma once
// Shows a 4:2:0 picture: converted by libyuv straight into the image the
// painter draws on (a widget's backing store), so that the picture is
// written once, in the screen's format, and never copied again. Where the
// painter cannot take it so (a scaled, rotated or mirrored painter, a clip
// of its own, a device that is no 32-bit image), the picture goes through an
// RGB image the caller keeps and is drawn the ordinary way.
#include <QImage>
#include <QRect>

struct AVFrame;
class QPainter;

namespace libyuv {
struct YuvConstants;
}

namespace kavo {

// The conversion matrix of the frame's colour space and range.
const libyuv::YuvConstants* YuvMatrixOf(const AVFrame* frame);

// Converts the whole 4:2:0 picture into out (Format_RGB32, the picture's size).
bool YuvToRgbImage(const AVFrame* picture, QImage& out);

// Converts picture into the painter's image at target (the picture's size)
// inside the painter's system clip. False, with nothing drawn, when the
// painter cannot take it so.
bool YuvIntoPainterImage(QPainter& painter, const QRect& target, const AVFrame* picture);

}  // namespace kavo

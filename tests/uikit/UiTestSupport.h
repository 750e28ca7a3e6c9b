#pragma once
// Helpers of the kit's tests: real windows on the offscreen platform,
// fixture pictures in the test's own data folder, pixels read back.
#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <string>

namespace kavo::uitest {

// A shown top-level window with a plain, known ground colour.
class Window : public QWidget {
 public:
  explicit Window(const QColor& ground = QColor(40, 80, 120), QSize size = {320, 240});
  QColor ground;
};

// Shows the window and lets it lay out and paint.
void ShowAndSettle(QWidget* window);

// What a widget looks like on its window (the window's ground included).
QImage Grab(QWidget* widget);

// Writes a picture into the data folder (relative path, e.g.
// "Images/res/60001.png") and returns the full path.
std::string WriteImage(const std::string& relative, const QImage& image, const char* format = nullptr);
// The same under the program folder, where the skin's numbered pictures ship
// (for test-only resource ids; the caller removes the file).
std::string WriteShippedImage(const std::string& relative, const QImage& image);

QImage Solid(int w, int h, const QColor& c);

// Types text into a widget one character at a time, as a keyboard with an
// input method would (any characters, not only ASCII).
void TypeText(QWidget* widget, const QString& text);

// Channel-wise distance of two colours (the largest of r, g, b, a).
int ColorDistance(const QColor& a, const QColor& b);

// Pixels of `image` inside `rect` that differ from `ground` by more than `tolerance`.
int CountDiffering(const QImage& image, const QRect& rect, const QColor& ground, int tolerance = 24);

}  // namespace kavo::uitest

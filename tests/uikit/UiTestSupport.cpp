/*
 * Gives the widget tests a window of known colour, ways to type into it and ways to read its
 * pixels back. A test typically shows a window with ShowAndSettle, takes its picture with Grab and
 * measures it with CountDiffering, which relies on ColorDistance. Both picture writers go through
 * SaveImage and differ in the root folder and in whether a format can be given.
 */
#include "UiTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>

#include <algorithm>
#include <cstdlib>

#include "sys/AppPaths.h"
#include "sys/MsgTarget.h"

namespace kavo::uitest {

Window::Window(const QColor& groundColor, QSize size) : ground(groundColor) {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ground);
  setPalette(pal);
  setAutoFillBackground(true);
  resize(size);
}

void ShowAndSettle(QWidget* window) {
  window->show();
  PumpMessages(20);
}

QImage Grab(QWidget* widget) {
  QWidget* top = widget->window();
  // The rectangle is expressed in the top window's coordinates because that window is what gets
  // rendered; this way the ground shows through transparent parts of the widget.
  const QRect r(widget->mapTo(top, QPoint(0, 0)), widget->size());
  return top->grab(r).toImage().convertToFormat(QImage::Format_ARGB32);
}

namespace {

std::string SaveImage(const std::string& path, const QImage& image, const char* format) {
  // The folder has to exist first, as QImage::save does not create it. With a null format Qt goes
  // by the file suffix.
  QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
  image.save(QString::fromStdString(path), format);
  return path;
}

}  // namespace

std::string WriteImage(const std::string& relative, const QImage& image, const char* format) {
  return SaveImage(kavo::DataDir() + relative, image, format);
}

std::string WriteShippedImage(const std::string& relative, const QImage& image) {
  return SaveImage(kavo::ProgramDir() + relative, image, nullptr);
}

void TypeText(QWidget* widget, const QString& text) {
  // Going by code points keeps a surrogate pair together in one key event; by QChar, an emoji
  // would arrive as two broken halves.
  for (char32_t code : text.toUcs4()) {
    const QString one = QString::fromUcs4(&code, 1);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, one);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, one);
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
  }
}

QImage Solid(int w, int h, const QColor& c) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(c);
  return img;
}

int ColorDistance(const QColor& a, const QColor& b) {
  // For (40,80,120) against (50,80,90) the differences are 10, 0 and 30, so the distance is 30.
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()),
                   std::abs(a.alpha() - b.alpha())});
}

int CountDiffering(const QImage& image, const QRect& rect, const QColor& ground, int tolerance) {
  int n = 0;
  // Clipping keeps pixelColor inside the image; a rectangle wholly outside it counts 0.
  const QRect r = rect.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (ColorDistance(image.pixelColor(x, y), ground) > tolerance) ++n;
  return n;
}

}  // namespace kavo::uitest

#pragma once
// The drawing object the panels keep to paint picture files: page and dialog
// backgrounds, the splash and login pictures, the tab faces, map pictures.
// It reads the file again on every call and keeps nothing between calls.
#include <QString>

#include <string>

class QPainter;
class QRect;

class CGdiManger {
 public:
  // Draws the picture stretched to fill rect. A missing file, a file that
  // does not decode or a null painter draw nothing. True when it drew.
  bool DrawImageFile(const std::string& path, const QRect& rect, QPainter* dc);
  // Draws the picture at (x, y) in its own pixel size; never scales.
  bool DrawImageFileAt(const std::string& path, int x, int y, QPainter* dc);

  // The program's narrow (GBK) text as UTF-16.
  static QString ToWide(const std::string& ansi);
};

#pragma once
// The pages of the control gallery: every control of the kit in every state
// it has, on the skin the generator drew. Each page is a plain widget of a
// fixed size, so it can be shown in a window or grabbed to a picture.
#include <QString>
#include <QWidget>

#include <vector>

namespace gallery {

struct Page {
  QString name;  // also the screenshot's file name, "<name>.png"
  QWidget* widget;
};

// Builds the pages (the widgets have no parent; the caller owns them).
std::vector<Page> BuildPages();

}  // namespace gallery

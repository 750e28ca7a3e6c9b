/*
 * Paints picture files through LoadImageFile and tells the caller by the result whether anything
 * was drawn.
 */
#include "CGdiManger.h"

#include <QPainter>

#include "SkinFiles.h"
#include "sys/TextCodec.h"

bool CGdiManger::DrawImageFile(const std::string& path, const QRect& rect, QPainter* dc) {
  if (!dc) return false;
  QImage image = kavo::ui::LoadImageFile(path);
  if (image.isNull()) return false;
  // The painter belongs to the caller, so save and restore keep the smoothing hint out of whatever
  // it draws next.
  dc->save();
  dc->setRenderHint(QPainter::SmoothPixmapTransform, true);
  dc->drawImage(rect, image);
  dc->restore();
  return true;
}

bool CGdiManger::DrawImageFileAt(const std::string& path, int x, int y, QPainter* dc) {
  if (!dc) return false;
  QImage image = kavo::ui::LoadImageFile(path);
  if (image.isNull()) return false;
  dc->drawImage(QPoint(x, y), image);
  return true;
}

QString CGdiManger::ToWide(const std::string& ansi) { return kavo::FromGbk(ansi); }

#pragma once
// The library's plain buttons: black text on white; and the plain static
// that the motion page draws its picture on.
#include <QLabel>
#include <QPushButton>

namespace halden {

class CButtonEx : public QPushButton {
 public:
  explicit CButtonEx(const QString& text = QString(), QWidget* parent = nullptr);
  void SetColors(const QColor& text, const QColor& background);
};

class CCtlPicture : public QLabel {
 public:
  using QLabel::QLabel;
};

}  // namespace halden

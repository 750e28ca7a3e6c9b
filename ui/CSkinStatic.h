#pragma once
// A label of the playback timeline: its own pale green ground (0xF8FFF8)
// whatever the panel paints, the text at the top left, lines broken only at
// line breaks.
#include <QLabel>

class CSkinStatic : public QLabel {
  Q_OBJECT
 public:
  explicit CSkinStatic(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

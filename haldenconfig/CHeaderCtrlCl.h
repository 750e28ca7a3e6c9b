#pragma once
// The lists' header: a vertical gradient per column (the start colour made
// darker by the step on each pixel row), the column texts aligned by a
// format string ('0' left, '1' centre, '2' right) and a height scale.
#include <QColor>
#include <QHeaderView>
#include <QString>
#include <QStringList>

namespace halden {

class CHeaderCtrlCl : public QHeaderView {
 public:
  explicit CHeaderCtrlCl(QWidget* parent = nullptr);

  void AddColumnText(const QString& text, QChar format);
  const QStringList& Texts() const { return m_texts; }
  const QString& Format() const { return m_format; }
  void SetGradient(const QColor& start, int step) { m_start = start, m_step = step; }
  void SetHeightScale(double scale) { m_scale = scale; }

  // The colour of pixel row `y` of the gradient.
  QColor GradientAt(int y) const;
  // The alignment of column `col` by the format string (left by default).
  Qt::Alignment AlignmentOf(int col) const;

  QSize sizeHint() const override;

  QString TextOf(int logicalIndex) const;
  bool Overhangs(int logicalIndex) const;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  // Captions wider than their narrow section (the schedule's hour marks)
  // go over the blank sections after them once all sections are painted.
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList m_texts;
  QString m_format;
  QColor m_start{255, 255, 255};
  int m_step = 0;
  double m_scale = 1.0;
};

// Aligns `rect` for drawing a text the way the lists do: 3 pixels in from
// the left or the right edge, vertically centred.
QRect IndentedTextRect(const QRect& rect, Qt::Alignment alignment);

}  // namespace halden

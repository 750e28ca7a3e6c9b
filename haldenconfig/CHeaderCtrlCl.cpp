/*
 * Paints a list header in two passes. paintSection draws a section's gradient and its caption if
 * that fits; paintEvent then draws the captions that are too wide, after the base class has
 * painted the sections. Both passes ask Overhangs, so a caption is left to exactly one of them.
 */
#include "haldenconfig/CHeaderCtrlCl.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace halden {

namespace {
constexpr int kIndent = 3;
}

CHeaderCtrlCl::CHeaderCtrlCl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  QFont font(QStringLiteral("宋体"));
  font.setPixelSize(15);
  setFont(font);
  setMinimumSectionSize(1);  // the schedule's half hours are narrow
}

// Text and format character are appended together, so position n in both belongs to the nth column
// added.
void CHeaderCtrlCl::AddColumnText(const QString& text, QChar format) {
  m_texts << text;
  m_format += format;
}

QColor CHeaderCtrlCl::GradientAt(int y) const {
  // Clamped at 0, the lowest value a colour channel takes: a start of 255 with step 10 gives 55 on
  // row 20 and 0 from row 26 on.
  auto channel = [&](int v) { return std::max(0, v - m_step * y); };
  return QColor(channel(m_start.red()), channel(m_start.green()), channel(m_start.blue()));
}

Qt::Alignment CHeaderCtrlCl::AlignmentOf(int col) const {
  const QChar f = col >= 0 && col < m_format.size() ? m_format[col] : QChar('0');
  if (f == '1') return Qt::AlignHCenter;
  if (f == '2') return Qt::AlignRight;
  return Qt::AlignLeft;
}

QSize CHeaderCtrlCl::sizeHint() const {
  QSize size = QHeaderView::sizeHint();
  // The fraction is cut off: 23 scaled by 1.5 gives 34.
  size.setHeight(static_cast<int>(size.height() * m_scale));
  return size;
}

QString CHeaderCtrlCl::TextOf(int logicalIndex) const {
  // Texts added here win over the model's; with neither, the caption is empty.
  if (logicalIndex >= 0 && logicalIndex < m_texts.size()) return m_texts[logicalIndex];
  return model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
}

bool CHeaderCtrlCl::Overhangs(int logicalIndex) const {
  // The indent is counted on both sides, so a text of 40 pixels needs a section of at least 46.
  return QFontMetrics(font()).horizontalAdvance(TextOf(logicalIndex)) + 2 * kIndent > sectionSize(logicalIndex);
}

void CHeaderCtrlCl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  painter->save();
  for (int y = 0; y < rect.height(); ++y) {
    painter->setPen(GradientAt(y));
    painter->drawLine(rect.left(), rect.top() + y, rect.right(), rect.top() + y);
  }
  // A wide caption is left out here because the next section's gradient would paint over its end.
  if (!Overhangs(logicalIndex)) {
    painter->setPen(Qt::black);
    painter->setFont(font());
    const Qt::Alignment align = AlignmentOf(logicalIndex);
    painter->drawText(IndentedTextRect(rect, align), static_cast<int>(align | Qt::AlignVCenter), TextOf(logicalIndex));
  }
  painter->restore();
}

void CHeaderCtrlCl::paintEvent(QPaintEvent* event) {
  QHeaderView::paintEvent(event);
  QPainter painter(viewport());
  painter.setPen(Qt::black);
  painter.setFont(font());
  for (int i = 0; i < count(); ++i) {
    // A blank caption also overhangs a section under 6 pixels wide, hence the test for empty text.
    if (isSectionHidden(i) || !Overhangs(i) || TextOf(i).trimmed().isEmpty()) continue;
    // From the section's left edge, or ending at the header's end for the last mark.
    const int width = QFontMetrics(font()).horizontalAdvance(TextOf(i));
    // In a viewport of 700, a caption 40 wide whose section starts at 690 is drawn from 659
    // instead of 691.
    const int left = std::min(sectionViewportPosition(i) + 1, viewport()->width() - width - 1);
    painter.drawText(QRect(left, 0, width, viewport()->height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                     TextOf(i));
  }
}

QRect IndentedTextRect(const QRect& rect, Qt::Alignment alignment) {
  if (alignment & Qt::AlignLeft) return rect.adjusted(kIndent, 0, 0, 0);
  if (alignment & Qt::AlignRight) return rect.adjusted(0, 0, -kIndent, 0);
  return rect;
}

}  // namespace halden

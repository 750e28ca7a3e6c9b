#include "FitRows.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>

#include <algorithm>
#include <set>
#include <vector>

#include "CTransparentStatic.h"
#include "DlgHelpers.h"
#include "WinStyles.h"

namespace kavo::ui {

namespace {

constexpr int kRowTolerance = 6;   // centres this close stand in one row
constexpr int kMaxRowHeight = 40;  // taller controls (lists, boxes) are no row members
constexpr int kEdgeMargin = 4;
constexpr int kColumnSlack = 2;

bool Wraps(const QLabel* label) {
  if (auto* stat = qobject_cast<const CTransparentStatic*>(label))
    return CTransparentStatic::TextFormat(stat->GetStyle()) & DT_WORDBREAK;
  return label->wordWrap();
}

// The pixels a control's text lacks in its width; a caption that wraps
// within its height lacks nothing.
int Deficit(const QWidget* c) {
  const int need = TextWidth(c);
  if (need <= c->width()) return 0;
  if (auto* label = qobject_cast<const QLabel*>(c); label && Wraps(label)) {
    const QRect r = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 1 << 20), Qt::TextWordWrap,
                                                      label->text());
    if (r.height() <= label->height() && r.width() <= label->width()) return 0;
  }
  // A caption widened for its text keeps a little air before its neighbour,
  // or its text runs into the next field or the next box's mark.
  constexpr int kCaptionAir = 4;
  const bool caption = qobject_cast<const QCheckBox*>(c) || qobject_cast<const QRadioButton*>(c) ||
                       qobject_cast<const QLabel*>(c);
  return need - c->width() + (caption ? kCaptionAir : 0);
}

struct Member {
  QWidget* control;
  QRect place;
  int deficit;
};
using Row = std::vector<Member>;

std::vector<Row> RowsOf(QWidget* page) {
  std::vector<Member> all;
  for (QWidget* c : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (c->isWindow() || c->isHidden() || c->height() < 8 || c->height() > kMaxRowHeight || c->width() < 2) continue;
    all.push_back({c, c->geometry(), Deficit(c)});
  }
  std::sort(all.begin(), all.end(),
            [](const Member& a, const Member& b) { return a.place.center().y() < b.place.center().y(); });
  std::vector<Row> rows;
  for (const Member& m : all) {
    if (rows.empty() || m.place.center().y() - rows.back().front().place.center().y() > kRowTolerance)
      rows.emplace_back();
    rows.back().push_back(m);
  }
  for (Row& row : rows)
    std::sort(row.begin(), row.end(), [](const Member& a, const Member& b) { return a.place.x() < b.place.x(); });
  return rows;
}

int Lacking(const Row& row) {
  int sum = 0;
  for (const Member& m : row) sum += m.deficit;
  return sum;
}

// How far a control starting at x moves when the row grows rightwards.
int RightShift(const Row& row, int x) {
  int shift = 0;
  for (const Member& m : row)
    if (m.place.right() <= x + kColumnSlack) shift += m.deficit;
  return shift;
}

bool Overlapping(const Row& row) {
  for (size_t i = 1; i < row.size(); ++i)
    if (row[i].place.x() <= row[i - 1].place.right()) return true;
  return false;
}

bool SharesColumns(const Row& a, const Row& b) {
  std::set<int> xs;
  for (const Member& m : a) xs.insert(m.place.x());
  int shared = 0;
  for (const Member& m : b) shared += xs.count(m.place.x()) ? 1 : 0;
  return shared >= 2;
}

// Where each member goes when the row grows to the right: its column moves
// as far as the rows alike move it, and never into its left neighbour.
std::vector<QRect> Rightwards(const Row& row, const std::vector<const Row*>& alike) {
  std::vector<QRect> places;
  for (size_t i = 0; i < row.size(); ++i) {
    const Member& m = row[i];
    int shift = 0;
    for (const Row* other : alike) shift = std::max(shift, RightShift(*other, m.place.x()));
    QRect place(m.place.x() + shift, m.place.y(), m.place.width() + m.deficit, m.place.height());
    if (i > 0) {
      // The gap to the left neighbour stays; controls that stood over each
      // other are set apart.
      constexpr int kApart = 4;
      const int was = m.place.x() - row[i - 1].place.right();
      const int gap = was > 0 ? was : kApart;
      if (place.x() < places[i - 1].right() + gap) place.moveLeft(places[i - 1].right() + gap);
    }
    places.push_back(place);
  }
  return places;
}

// The row's right edge stays: each member makes room by moving left, and
// the gaps between members take up what they can.
std::vector<QRect> Leftwards(const Row& row) {
  std::vector<QRect> places(row.size());
  int pushed = 0;  // how far the right neighbour's left edge moved
  for (size_t k = row.size(); k-- > 0;) {
    const Member& m = row[k];
    const int gap = k + 1 < row.size() ? std::max(0, row[k + 1].place.x() - m.place.right() - 1) : 0;
    const int moved = std::max(0, pushed - gap);
    places[k] = QRect(m.place.x() - moved - m.deficit, m.place.y(), m.place.width() + m.deficit, m.place.height());
    pushed = moved + m.deficit;
  }
  return places;
}

// For a row the page's edges stop either way: the members before its
// widest gap grow rightwards into it, those after it leftwards, and the
// two sides keep apart.
std::vector<QRect> IntoWidestGap(const Row& row, const std::vector<const Row*>& alike) {
  size_t split = 0;
  int widest = 0;
  for (size_t i = 1; i < row.size(); ++i) {
    const int gap = row[i].place.x() - row[i - 1].place.right() - 1;
    if (gap > widest) widest = gap, split = i;
  }
  if (split == 0) return {};
  const Row before(row.begin(), row.begin() + split), after(row.begin() + split, row.end());
  std::vector<QRect> places = Rightwards(before, alike);
  const std::vector<QRect> rest = Leftwards(after);
  constexpr int kApart = 4;
  if (places.back().right() + kApart >= rest.front().x()) return {};
  places.insert(places.end(), rest.begin(), rest.end());
  return places;
}

// Where a row may reach on the right: the page's edge, or the inside of the
// frame (a group box beside it on the page) that the row stands in.
int RightBound(const QWidget* page, const Row& row) {
  int bound = page->width() - kEdgeMargin;
  for (const QGroupBox* box : page->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
    if (!box->isHidden() && box->geometry().contains(row.front().place))
      bound = std::min(bound, box->x() + box->contentsRect().right() + 1 - kEdgeMargin);
  return bound;
}

// No member moved past the row's right bound or the page's left edge (a
// member that already stood nearer the edge may stay there).
bool Inside(const Row& row, const std::vector<QRect>& places, int rightBound) {
  for (size_t i = 0; i < row.size(); ++i) {
    const QRect& was = row[i].place;
    if (places[i].x() < std::min(was.x(), kEdgeMargin)) return false;
    if (places[i].right() + 1 > std::max(was.right() + 1, rightBound)) return false;
  }
  return true;
}

void Apply(const Row& row, const std::vector<QRect>& places) {
  for (size_t i = 0; i < row.size(); ++i)
    if (row[i].control->geometry() != places[i]) row[i].control->setGeometry(places[i]);
}

bool IsField(const QWidget* w) {
  return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QLineEdit*>(w);
}

// The field a caption labels: the nearest one that starts at the caption's
// right end, its middle within the caption's box.
const QWidget* FieldOf(const QWidget* caption, const QList<QWidget*>& siblings) {
  constexpr int kReach = 40;
  const QRect c = caption->geometry();
  const QWidget* field = nullptr;
  for (const QWidget* w : siblings) {
    if (w->isWindow() || w->isHidden() || !IsField(w)) continue;
    const QRect g = w->geometry();
    const int gap = g.left() - c.right();
    const int middle = g.center().y();
    if (gap < -1 || gap > kReach || middle < c.top() || middle > c.bottom()) continue;
    if (!field || g.left() < field->geometry().left()) field = w;
  }
  return field;
}

// A caption's text stands on the line of the field it labels (a top-aligned
// text in a box as tall as its field reads higher, as a heading would): a
// caption of one line takes its field's height and centres its text there.
void CaptionsOnFieldLines(QWidget* page) {
  const QList<QWidget*> children = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* w : children) {
    auto* caption = qobject_cast<CTransparentStatic*>(w);
    if (!caption || caption->isHidden() || caption->text().isEmpty() || TextWidth(caption) > caption->width()) continue;
    const QWidget* field = FieldOf(caption, children);
    if (!field) continue;
    const QRect line = field->geometry();
    caption->SetStyle(caption->GetStyle() | SS_CENTERIMAGE);
    caption->setGeometry(caption->x(), line.top(), caption->width(), line.height());
  }
}

}  // namespace

void FitRowsToTexts(QWidget* page) {
  const std::vector<Row> rows = RowsOf(page);
  std::vector<const Row*> lacking;
  for (const Row& row : rows)
    if (Lacking(row) > 0 || Overlapping(row)) lacking.push_back(&row);
  for (const Row& row : rows) {
    // Rows that share this row's columns move them as far as the furthest of them.
    std::vector<const Row*> alike;
    for (const Row* other : lacking)
      if (other == &row || SharesColumns(row, *other)) alike.push_back(other);
    if (alike.empty()) continue;
    const std::vector<QRect> right = Rightwards(row, alike);
    const int bound = RightBound(page, row);
    if (Inside(row, right, bound)) {
      Apply(row, right);
    } else if (Lacking(row) > 0) {
      const std::vector<QRect> left = Leftwards(row);
      if (Inside(row, left, bound)) {
        Apply(row, left);
      } else if (const std::vector<QRect> both = IntoWidestGap(row, alike); !both.empty() && Inside(row, both, bound)) {
        Apply(row, both);
      }
    }
  }
  CaptionsOnFieldLines(page);
}

}  // namespace kavo::ui

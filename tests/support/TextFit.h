#pragma once
// Finds the texts of a window that its controls cut: every visible label,
// button, check box, group box title, tab, list header section, tree item and
// combo box entry whose text, measured with the control's own font, is wider
// (or, wrapped, taller) than the part of the control the operator sees; and
// texts drawn over each other, captions touching the next control or standing
// above the line of the field they label; buttons and fields that their page
// cuts at an edge or that stand across the lines of their frame.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTableView>
#include <QTreeView>

#include <string>
#include <vector>

#include "ui/CGdipButton.h"
#include "ui/CTransparentStatic.h"
#include "ui/CXImageButton.h"
#include "ui/DrawText.h"
#include "ui/WinStyles.h"

namespace kavo::test {

struct CutText {
  std::string where;  // the control's class and object name path
  std::string text;
  int need = 0;  // pixels the text takes
  int have = 0;  // pixels the control shows
};

inline std::string Describe(const QWidget* w) {
  std::string path;
  for (const QWidget* p = w; p; p = p->parentWidget()) {
    std::string part = p->metaObject()->className();
    if (!p->objectName().isEmpty()) part += "#" + p->objectName().toStdString();
    path = path.empty() ? part : part + "/" + path;
    if (p->isWindow()) break;
  }
  return path;
}

// The part of the widget's rectangle that its ancestors up to the window
// leave visible, in the widget's own coordinates.
inline QRect VisiblePart(const QWidget* w) {
  QRect visible = w->rect();
  QPoint offset(0, 0);
  for (const QWidget* p = w; p && !p->isWindow(); p = p->parentWidget()) {
    offset += p->pos();
    const QWidget* parent = p->parentWidget();
    if (!parent) break;
    visible &= parent->rect().translated(-offset);
  }
  return visible;
}

class TextFitWalker {
 public:
  std::vector<CutText> Walk(QWidget* root) {
    m_cuts.clear();
    Visit(root);
    VisitTitle(root);
    Overlaps(root);
    for (QWidget* w : root->findChildren<QWidget*>()) {
      Visit(w);
      VisitTitle(w);
      Overlaps(w);
    }
    return m_cuts;
  }

 private:
  void Cut(const QWidget* w, const QString& text, int need, int have) {
    m_cuts.push_back({Describe(w), text.toStdString(), need, have});
  }
  // Width fits in `have`; the few pixels the styles leave at the sides of a
  // text are the caller's to subtract.
  void Check(const QWidget* w, const QString& text, int need, int have) {
    if (!text.isEmpty() && need > have) Cut(w, text, need, have);
  }
  static QString Plain(QString text) { return text.remove(QLatin1Char('&')); }

  void Visit(QWidget* w) {
    if (!w->isVisible()) return;
    const QRect seen = VisiblePart(w);
    // A button centres its caption over its whole width, a field shows its
    // text from its left: one that its page cuts off at an edge, or leaves
    // wholly past it, shows part of itself or nothing (a pixel of its frame
    // is no loss). What a scrolled view holds is the view's to show.
    constexpr int kFrameSlack = 2;
    if (CutsWhole(w) && !InScrolledView(w) &&
        (seen.width() < w->width() - kFrameSlack || seen.height() < w->height() - kFrameSlack))
      return Cut(w, NameOf(w) + " (past its page's edge)",
                 seen.width() < w->width() - kFrameSlack ? w->width() : w->height(),
                 seen.width() < w->width() - kFrameSlack ? seen.width() : seen.height());
    if (seen.isEmpty()) return;
    const QFontMetrics fm(w->font());
    if (auto* label = qobject_cast<QLabel*>(w)) return VisitLabel(label, seen, fm);
    if (auto* button = qobject_cast<CGdipButton*>(w)) {
      if (button->ShowsCaption()) Check(w, button->Caption(), fm.horizontalAdvance(button->Caption()), seen.width());
      return;
    }
    if (auto* button = qobject_cast<CXImageButton*>(w)) {
      const QFontMetrics captionFm(CXImageButton::CaptionFont());
      Check(w, button->Caption(), captionFm.horizontalAdvance(button->Caption()), seen.width());
      return;
    }
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
      auto* button = static_cast<QAbstractButton*>(w);
      // Indicator, spacing and text, as the style lays them out.
      Check(w, button->text(), button->sizeHint().width(), seen.width());
      return;
    }
    if (auto* button = qobject_cast<QPushButton*>(w)) {
      const int margins = 2 * w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w) / 2 + 4;
      const QString text = Plain(button->text());
      Check(w, text,
            fm.horizontalAdvance(text) + margins + (button->icon().isNull() ? 0 : button->iconSize().width() + 4),
            seen.width());
      return;
    }
    if (auto* box = qobject_cast<QGroupBox*>(w)) {
      Check(w, box->title(), fm.horizontalAdvance(QStringLiteral(" %1 ").arg(Plain(box->title()))) + 16, seen.width());
      return;
    }
    if (auto* bar = qobject_cast<QTabBar*>(w)) return VisitTabBar(bar);
    if (auto* header = qobject_cast<QHeaderView*>(w)) return VisitHeader(header);
    if (auto* tree = qobject_cast<QTreeView*>(w)) return VisitTree(tree);
    if (auto* table = qobject_cast<QTableView*>(w)) return VisitTable(table);
    if (auto* combo = qobject_cast<QComboBox*>(w)) return VisitCombo(combo, seen, fm);
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) return VisitSpinBox(spin, seen, fm);
  }

  // The program's own text in a date, time or number box.
  void VisitSpinBox(QAbstractSpinBox* spin, const QRect& seen, const QFontMetrics& fm) {
    QStyleOptionSpinBox opt;
    opt.initFrom(spin);
    opt.buttonSymbols = spin->buttonSymbols();
    opt.frame = spin->hasFrame();
    opt.subControls = QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown |
                      QStyle::SC_SpinBoxFrame;
    const QRect field = spin->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, spin);
    constexpr int kEditMargins = 4;  // the line edit's own text margins
    Check(spin, spin->text(), fm.horizontalAdvance(spin->text()) + kEditMargins,
          field.width() - (spin->width() - seen.width()));
  }

  // A framed window's title beside the window manager's buttons.
  void VisitTitle(QWidget* w) {
    if (!w->isWindow() || !w->isVisible() || (w->windowFlags() & Qt::FramelessWindowHint)) return;
    QFont font = QApplication::font();
    font.setBold(true);
    constexpr int kFrameButtons = 140;  // a window manager's icon, buttons and padding beside the title
    Check(w, w->windowTitle(), QFontMetrics(font).horizontalAdvance(w->windowTitle()) + kFrameButtons, w->width());
  }

  // Where a control's text stands in its parent, or an empty rectangle.
  static QRect TextArea(QWidget* w) {
    if (!w->isVisible()) return {};
    const QFontMetrics fm(w->font());
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (label->text().isEmpty() || !label->pixmap().isNull()) return {};
      const QRect room = label->contentsRect();
      int flags = qobject_cast<CTransparentStatic*>(label)
                      ? kavo::ui::QtTextFlags(
                            CTransparentStatic::TextFormat(static_cast<CTransparentStatic*>(label)->GetStyle()))
                      : int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
      QRect text = fm.boundingRect(room, flags, label->text());
      return (text & room).translated(label->pos());
    }
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
      auto* button = static_cast<QAbstractButton*>(w);
      if (button->text().isEmpty()) return {};
      return QRect(w->pos(), QSize(std::min(w->width(), button->sizeHint().width()), w->height()));
    }
    if (auto* button = qobject_cast<CGdipButton*>(w))
      return button->ShowsCaption() && !button->Caption().isEmpty() ? w->geometry() : QRect();
    if (qobject_cast<QPushButton*>(w) || qobject_cast<CXImageButton*>(w)) return w->geometry();
    return {};
  }

  // Texts of two children of `parent` drawn over each other.
  void Overlaps(QWidget* parent) {
    if (!parent->isVisible()) return;
    std::vector<std::pair<QWidget*, QRect>> texts;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child->isWindow()) continue;
      const QRect area = TextArea(child);
      if (!area.isEmpty()) texts.push_back({child, area});
    }
    for (size_t i = 0; i < texts.size(); ++i)
      for (size_t j = i + 1; j < texts.size(); ++j) {
        const QRect both = texts[i].second & texts[j].second;
        if (both.width() > 1 && both.height() > 1)
          m_cuts.push_back(
              {Describe(texts[i].first) + " over " + Describe(texts[j].first), "(overlap)", both.width(), 0});
      }
    // A caption (a label's or a box's text) needs a little air before the
    // next control on its line, or the two read as one.
    for (const auto& [child, area] : texts) {
      if (!IsCaption(child)) continue;
      for (QWidget* other : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other == child || other->isWindow() || !other->isVisible() || !IsControl(other)) continue;
        const QRect next = IsCaption(other) ? TextArea(other) : other->geometry();
        // Two captions are looked at once, from the left one; a field on
        // either side of a caption.
        if (next.isEmpty() || (IsCaption(other) && next.left() < area.left())) continue;
        const QRect both = area.adjusted(-kCaptionAir, 0, kCaptionAir, 0) & next;
        if (both.width() > 0 && both.height() > 1 && (area & next).width() <= 1)
          m_cuts.push_back(
              {Describe(child) + " touches " + Describe(other), CaptionOf(child) + " (touching)", kCaptionAir, 0});
      }
    }
    CaptionsOnTheirFieldsLine(parent);
    ControlsInsideTheirFrames(parent);
  }

  static constexpr int kCaptionAir = 3;
  // A caption reads as its field's when its text stands on the field's
  // line: one whose text sits higher than the field beside it (its box
  // placed above the field's) reads as a heading.
  static constexpr int kLineSlack = 3;
  static constexpr int kLabelReach = 40;  // the widest gap between a caption and its field
  static constexpr int kUnitReach = 12;   // the widest gap between a field and its unit
  static bool IsField(const QWidget* w) {
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) || w->inherits("QLineEdit");
  }
  void CaptionsOnTheirFieldsLine(QWidget* parent) {
    const auto children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
      if (!qobject_cast<QLabel*>(child)) continue;
      const QRect area = TextArea(child);
      if (area.isEmpty()) continue;
      const QWidget* field = nullptr;
      for (QWidget* other : children) {
        if (other->isWindow() || !other->isVisible() || !IsField(other)) continue;
        const QRect g = other->geometry();
        const int gap = g.left() - area.right();
        // On the caption's row: the field's middle within the caption's box.
        const int middle = g.center().y();
        const bool sameRow = child->geometry().top() <= middle && middle <= child->geometry().bottom();
        if (!sameRow || gap < -1 || gap > kLabelReach) continue;
        if (!field || g.left() < field->geometry().left()) field = other;
      }
      // A unit or a hint right after the field it speaks of stands on its line too.
      for (QWidget* other : children) {
        if (field || other->isWindow() || !other->isVisible() || !IsField(other)) continue;
        const QRect g = other->geometry();
        const int gap = area.left() - g.right();
        const int middle = g.center().y();
        if (gap >= -1 && gap <= kUnitReach && child->geometry().top() <= middle && middle <= child->geometry().bottom())
          field = other;
      }
      if (!field) continue;
      const int above = field->geometry().center().y() - area.center().y();
      if (above > kLineSlack)
        m_cuts.push_back({Describe(child) + " above " + Describe(field), CaptionOf(child) + " (above its field's line)",
                          above, kLineSlack});
    }
  }
  // Controls that show wrong when any part of them is cut: buttons, boxes
  // and fields (a label's own text is measured where it stands).
  static bool CutsWhole(const QWidget* w) {
    if (w->parentWidget() && IsField(w->parentWidget())) return false;  // a box's own line edit
    return !ButtonCaption(w).isEmpty() || qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w) ||
           IsField(w);
  }
  static bool InScrolledView(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
      if (qobject_cast<const QAbstractScrollArea*>(p)) return true;
    return false;
  }
  static QString NameOf(const QWidget* w) {
    if (const QString caption = ButtonCaption(w); !caption.isEmpty()) return caption;
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
    return QString::fromLatin1(w->metaObject()->className());
  }
  // A button, box or field that stands in a frame (a group box beside it on
  // its page) lies inside the frame's lines, not across them.
  void ControlsInsideTheirFrames(QWidget* parent) {
    const auto children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* box : children) {
      auto* frame = qobject_cast<QGroupBox*>(box);
      if (!frame || !frame->isVisible() || frame->isWindow()) continue;
      // Inside its lines: the frame is drawn through the middle of its title
      // and two pixels thick, whatever room the style leaves.
      const int titleMiddle = frame->title().isEmpty() ? 0 : QFontMetrics(frame->font()).height() / 2;
      const QRect inside =
          (frame->contentsRect() & frame->rect().adjusted(2, titleMiddle + 2, -2, -2)).translated(frame->pos());
      for (QWidget* c : children) {
        if (c == box || c->isWindow() || !c->isVisible() || !CutsWhole(c)) continue;
        const QRect both = c->geometry() & frame->geometry();
        if (both.width() <= 1 || both.height() <= 1) continue;
        const QRect g = c->geometry();
        if (inside.adjusted(-1, -1, 1, 1).contains(g)) continue;
        // The edge it crosses: where the control reaches and where the inside ends.
        const auto [need, have] = g.right() > inside.right() + 1     ? std::pair{g.right(), inside.right()}
                                  : g.bottom() > inside.bottom() + 1 ? std::pair{g.bottom(), inside.bottom()}
                                  : g.left() < inside.left() - 1     ? std::pair{inside.left(), g.left()}
                                                                     : std::pair{inside.top(), g.top()};
        m_cuts.push_back({Describe(c) + " across the frame of " + Describe(frame),
                          NameOf(c).toStdString() + " (out of its frame)", need, have});
      }
    }
  }
  static QString ButtonCaption(const QWidget* w) {
    if (auto* b = qobject_cast<const CGdipButton*>(w)) return b->ShowsCaption() ? b->Caption() : QString();
    if (auto* b = qobject_cast<const CXImageButton*>(w)) return b->Caption();
    if (auto* b = qobject_cast<const QPushButton*>(w)) return b->text();
    return {};
  }
  static std::string CaptionOf(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w)) return label->text().toStdString();
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text().toStdString();
    return {};
  }
  static bool IsCaption(const QWidget* w) {
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w);
  }
  static bool IsControl(const QWidget* w) {
    return IsCaption(w) || qobject_cast<const QAbstractButton*>(w) || qobject_cast<const CGdipButton*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) || w->inherits("QLineEdit");
  }

  void VisitLabel(QLabel* label, const QRect& seen, const QFontMetrics& fm) {
    if (label->text().isEmpty() || label->textFormat() == Qt::RichText) return;
    if (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())) return;
    QRect room = label->contentsRect() & seen;
    int flags = label->alignment();
    QString text = label->text();
    if (auto* stat = qobject_cast<CTransparentStatic*>(label)) {
      // It draws itself over its whole rectangle with its style's format.
      room = seen;
      const UINT format = CTransparentStatic::TextFormat(stat->GetStyle());
      flags = kavo::ui::QtTextFlags(format);
    } else {
      if (label->wordWrap()) flags |= Qt::TextWordWrap;
      if (label->margin() > 0) room.adjust(label->margin(), label->margin(), -label->margin(), -label->margin());
    }
    if (!(flags & Qt::TextShowMnemonic)) flags &= ~Qt::TextShowMnemonic;
    if (flags & Qt::TextShowMnemonic) text = Plain(text);
    const QRect need = fm.boundingRect(QRect(0, 0, room.width(), 1 << 20), flags & ~Qt::AlignVertical_Mask, text);
    if (need.width() > room.width()) return Cut(label, text, need.width(), room.width());
    // A wrapped text must show all its lines; a single line may overhang by
    // the font's leading below.
    const int height = (flags & Qt::TextWordWrap) || text.contains('\n') ? need.height() : fm.ascent() + fm.descent();
    if (height > room.height() + 1) Cut(label, text, height, room.height());
  }

  void VisitTabBar(QTabBar* bar) {
    for (int i = 0; i < bar->count(); ++i) {
      if (!bar->isTabVisible(i)) continue;
      const QRect tab = bar->tabRect(i);
      const int need = QFontMetrics(bar->font()).horizontalAdvance(Plain(bar->tabText(i))) +
                       bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
      // A squeezed tab elides its text; a tab past the bar's end hides
      // behind the scroll arrows.
      Check(bar, bar->tabText(i), need, tab.width());
      const QRect seen = VisiblePart(bar);
      if (tab.right() > seen.right() || tab.left() < seen.left())
        Cut(bar, bar->tabText(i), tab.right() + 1, seen.right() + 1);
    }
  }

  void VisitHeader(QHeaderView* header) {
    const QFontMetrics fm(header->font());
    const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    QAbstractItemModel* model = header->model();
    if (!model) return;
    const int count = header->count();
    for (int i = 0; i < count; ++i) {
      if (header->isSectionHidden(i)) continue;
      const QString text = model->headerData(i, header->orientation(), Qt::DisplayRole).toString();
      if (header->orientation() == Qt::Horizontal) {
        Check(header, text, fm.horizontalAdvance(text) + margin, header->sectionSize(i));
      }
    }
    // Columns past the list's right edge with nothing to scroll them in.
    auto* view = qobject_cast<QAbstractItemView*>(header->parentWidget());
    if (header->orientation() == Qt::Horizontal && view &&
        view->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff && header->length() > header->viewport()->width())
      Cut(header, QStringLiteral("(columns)"), header->length(), header->viewport()->width());
  }

  // The cells of a list's rows: a text its column elides.
  void VisitTable(QTableView* table) {
    QAbstractItemModel* model = table->model();
    if (!model) return;
    const QFontMetrics fm(table->font());
    constexpr int kCellMargins = 8;
    for (int r = 0; r < model->rowCount(); ++r)
      for (int c = 0; c < model->columnCount(); ++c) {
        if (table->isColumnHidden(c) || table->isRowHidden(r)) continue;
        const QModelIndex i = model->index(r, c);
        const QString text = i.data(Qt::DisplayRole).toString();
        const int icon = i.data(Qt::DecorationRole).isNull() ? 0 : table->iconSize().width() + 4;
        Check(table, text, fm.horizontalAdvance(text) + kCellMargins + icon, table->columnWidth(c));
      }
  }

  void VisitTree(QTreeView* tree) {
    QAbstractItemModel* model = tree->model();
    if (!model) return;
    const int width = tree->viewport()->width();
    const bool scrolls = tree->horizontalScrollBar() && tree->horizontalScrollBar()->isVisible();
    const QFontMetrics fm(tree->font());
    std::vector<QModelIndex> pending{QModelIndex()};
    while (!pending.empty()) {
      const QModelIndex parent = pending.back();
      pending.pop_back();
      for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (tree->isRowHidden(row, parent)) continue;
        if (tree->isExpanded(index)) pending.push_back(index);
        const QRect rect = tree->visualRect(index);
        if (rect.isEmpty()) continue;
        const QString text = index.data(Qt::DisplayRole).toString();
        const bool icon = !index.data(Qt::DecorationRole).isNull();
        const int checkRoom = index.data(Qt::CheckStateRole).isValid()
                                  ? tree->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4
                                  : 0;
        const int need = fm.horizontalAdvance(text) + (icon ? tree->iconSize().width() + 4 : 0) + checkRoom + 8;
        const int have = scrolls ? rect.width() : std::min(rect.width(), width - rect.left());
        Check(tree, text, need, have);
      }
    }
  }

  void VisitCombo(QComboBox* combo, const QRect& seen, const QFontMetrics& fm) {
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = combo->isEditable();
    const int room =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo).width() -
        (combo->width() - seen.width());
    if (combo->isEditable()) return;  // the operator's own text
    for (int i = 0; i < combo->count(); ++i)
      Check(combo, combo->itemText(i), fm.horizontalAdvance(combo->itemText(i)) + 4, room);
  }

  std::vector<CutText> m_cuts;
};

inline std::vector<CutText> CutTexts(QWidget* root) { return TextFitWalker().Walk(root); }

inline std::string Format(const std::vector<CutText>& cuts) {
  std::string out;
  for (const CutText& c : cuts)
    out += "  \"" + c.text + "\" needs " + std::to_string(c.need) + " px, has " + std::to_string(c.have) + " in " +
           c.where + "\n";
  return out;
}

}  // namespace kavo::test

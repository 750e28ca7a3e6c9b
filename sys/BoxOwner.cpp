#include "sys/BoxOwner.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace kavo {
namespace {

// Room left for the title bar the window manager puts above a box.
constexpr int kTitleRoom = 32;
constexpr int kGap = 6;

QWidget* OwnerOf(const QWidget* window) {
  QWidget* parent = window->parentWidget();
  return parent ? parent->window() : nullptr;
}

bool Owns(const QWidget* owner, const QWidget* window) {
  for (const QWidget* w = window; w; w = OwnerOf(w))
    if (w == owner) return true;
  return false;
}

bool IsTextField(const QWidget* w) {
  if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) return true;
  if (qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w)) return true;
  auto* combo = qobject_cast<const QComboBox*>(w);
  return combo && combo->isEditable();
}

// The screen rectangles of the showing text fields of the window.
void CollectFields(const QWidget* window, std::vector<QRect>* fields) {
  if (!window || !window->isVisible()) return;
  for (const QWidget* w : window->findChildren<QWidget*>())
    if (w->window() == window && w->isVisible() && IsTextField(w))
      fields->push_back(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
}

// The box's place with its title bar, at `topLeft`.
QRect FramedAt(const QWidget* box, QPoint topLeft) {
  return QRect(topLeft - QPoint(0, kTitleRoom), box->size() + QSize(0, kTitleRoom));
}

bool CoversAny(const QRect& place, const std::vector<QRect>& fields) {
  for (const QRect& f : fields)
    if (place.intersects(f)) return true;
  return false;
}

// Below the fields the box covers, else above them, else where it was.
void MoveOffFields(QWidget* box, const std::vector<QRect>& fields) {
  const QPoint at = box->pos();
  QRect covered;
  for (const QRect& f : fields)
    if (FramedAt(box, at).intersects(f)) covered |= f;
  if (covered.isNull()) return;
  QScreen* screen = box->screen();
  const QRect area = screen ? screen->availableGeometry() : QRect();
  const QPoint below(at.x(), covered.bottom() + 1 + kGap + kTitleRoom);
  const QPoint above(at.x(), covered.top() - kGap - box->height());
  for (const QPoint& p : {below, above}) {
    const QRect place = FramedAt(box, p);
    if ((area.isNull() || area.contains(place)) && !CoversAny(place, fields)) return box->move(p);
  }
}

// Names the owner on the box's window once show() has made it, before it
// maps (the show event comes between the two). A window made ahead of show()
// by winId() turned the device panel native, and that then took the
// pointer's events from the controls around it.
class OwnerOnShow : public QObject {
 public:
  // A box has one pending owner, the latest.
  static void Install(QWidget* box, QWidget* owner) {
    if (auto* old = box->property(kPending).value<OwnerOnShow*>()) old->Release(box);
    auto* filter = new OwnerOnShow(box, owner);
    box->setProperty(kPending, QVariant::fromValue(filter));
    box->installEventFilter(filter);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = static_cast<QWidget*>(watched);
    if (event->type() != QEvent::Show || !box->windowHandle()) return false;
    if (m_owner && m_owner->windowHandle()) box->windowHandle()->setTransientParent(m_owner->windowHandle());
    Release(box);
    return false;
  }

 private:
  static constexpr const char* kPending = "kavoPendingBoxOwner";
  // Not a child of the box: a box given a child that is no widget showed empty.
  OwnerOnShow(QWidget* box, QWidget* owner) : m_owner(owner) {
    connect(box, &QObject::destroyed, this, &QObject::deleteLater);
  }
  void Release(QWidget* box) {
    box->removeEventFilter(this);
    box->setProperty(kPending, QVariant());
    deleteLater();
  }

  QPointer<QWidget> m_owner;
};

}  // namespace

QWidget* BoxOwnerWindow(const QWidget* box, QWidget* parent) {
  QWidget* owner = parent ? parent->window() : nullptr;
  QWidget* active = QApplication::activeWindow();
  if (!active || active == box || !active->isVisible() || active->windowType() == Qt::Popup) return owner;
  return !owner || Owns(owner, active) ? active : owner;
}

void AttachBoxTo(QWidget* box, QWidget* owner) {
  if (!box || !box->isWindow()) return;
  if (owner && owner != box) {
    if (QWindow* handle = box->windowHandle()) handle->setTransientParent(owner->windowHandle());
    else OwnerOnShow::Install(box, owner);
  }
  std::vector<QRect> fields;
  CollectFields(owner, &fields);
  QWidget* active = QApplication::activeWindow();
  if (active != owner && active != box) CollectFields(active, &fields);
  MoveOffFields(box, fields);
}

}  // namespace kavo

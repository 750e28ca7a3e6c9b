#include "app/PointerProbe.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QSaveFile>
#include <QWidget>
#include <QWindow>

namespace kavo::app {
namespace {

// "name|x,y,w,h" of one accessible object, its rectangle on the screen.
QString Describe(QAccessibleInterface* iface) {
  const QRect r = iface->rect();
  QString name = iface->text(QAccessible::Name);
  name.replace('\t', ' ').replace('\n', ' ').replace('|', ' ');
  return QStringLiteral("%1|%2,%3,%4,%5").arg(name).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The widget of this top-level window that a press at `local` goes to.
QWidget* PressReceiver(QWindow* window, const QPoint& local) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->windowHandle() != window) continue;
    QWidget* child = top->childAt(local);
    return child ? child : top;
  }
  return nullptr;
}

// The accessible object the press lands on: the widget's own, or the item
// (a tab, a row) inside it; a scroll area's viewport answers for its view.
QAccessibleInterface* ReachedObject(QWidget* widget, const QPoint& global) {
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget->parentWidget()); area && area->viewport() == widget)
    widget = area;
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
  for (int depth = 0; iface && depth < 8; ++depth) {
    QAccessibleInterface* item = iface->childAt(global.x(), global.y());
    // Child widgets were ruled out by the routing itself; only items count.
    if (!item || !item->isValid() || qobject_cast<QWidget*>(item->object())) break;
    iface = item;
  }
  return iface;
}

class PointerProbe : public QObject {
 public:
  PointerProbe(const QString& path, QObject* parent) : QObject(parent), m_path(path) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Tool tips would cover the next point the test moves to.
    if (event->type() == QEvent::ToolTip) return true;
    if (event->type() != QEvent::MouseMove) return false;
    auto* window = qobject_cast<QWindow*>(watched);
    if (!window) return false;
    const auto* move = static_cast<QMouseEvent*>(event);
    Report(window, move->position().toPoint(), move->globalPosition().toPoint());
    return false;
  }

 private:
  // One line: the point, then the object reached and its ancestors up to the window.
  void Report(QWindow* window, const QPoint& local, const QPoint& global) {
    QString line = QStringLiteral("%1 %2").arg(global.x()).arg(global.y());
    if (QWidget* widget = PressReceiver(window, local)) {
      line += '\t' + QString::fromLatin1(widget->metaObject()->className());
      for (QAccessibleInterface* iface = ReachedObject(widget, global); iface; iface = iface->parent()) {
        line += '\t' + Describe(iface);
        if (iface->role() == QAccessible::Application) break;
      }
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(line.toUtf8() + '\n');
    file.commit();
  }

  QString m_path;
};

}  // namespace

void InstallPointerProbeFromEnvironment() {
  const QString path = qEnvironmentVariable("KAVO_POINTER_PROBE");
  if (path.isEmpty()) return;
  qApp->installEventFilter(new PointerProbe(path, qApp));
}

}  // namespace kavo::app

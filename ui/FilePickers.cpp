/*
 * Pick asks the process-wide handler first and opens a Qt dialog only when none is installed.
 */
#include "ui/FilePickers.h"

#include <QFileDialog>

namespace kavo::ui {

namespace {
PickHandler& Handler() {
  static PickHandler handler;
  return handler;
}
}  // namespace

QString Pick(const PickRequest& r) {
  if (Handler()) return Handler()(r);
  if (r.kind == PickRequest::Folder)
    return QFileDialog::getExistingDirectory(r.parent, r.title, QString(), QFileDialog::ShowDirsOnly);
  return QFileDialog::getOpenFileName(r.parent, r.title, QString(), r.filter, nullptr, QFileDialog::ReadOnly);
}

PickHandler SetPickHandler(PickHandler handler) {
  PickHandler previous = std::move(Handler());
  // Assigned right after the move, which leaves the old handler in an unspecified state.
  Handler() = std::move(handler);
  return previous;
}

}  // namespace kavo::ui

/*
 * Answers message boxes either through a replaceable function or with a real modal QMessageBox.
 * AskUser takes the installed handler, else the fallback, else ShowModalMsgBox, after filling in a
 * missing caption. The handlers and the caption source are shared globals, read and replaced under
 * one mutex.
 */
#include "DialogService.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include <mutex>

#include "sys/BoxOwner.h"
#include "sys/TitleRoom.h"

namespace kavo {
namespace {
std::mutex g_handlerMutex;
MsgBoxHandler g_handler;
MsgBoxHandler g_fallback;
std::function<QString()> g_defaultCaption;

// A message box sizes itself to its text; a short text under a longer
// caption leaves the window manager too narrow a title bar, and the caption
// is cut.
void WidenForCaption(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid || box.windowTitle().isEmpty()) return;
  const int margins = grid->contentsMargins().left() + grid->contentsMargins().right();
  // A zero-height spacer in a new last row, spanning every column, forces the minimum width. The
  // margins are subtracted because the layout adds them again around its cells. The grid takes
  // ownership of the item.
  grid->addItem(new QSpacerItem(TitleRoom(&box) - margins, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                grid->rowCount(), 0, 1, grid->columnCount());
}
}  // namespace

void SetDefaultMsgBoxCaption(std::function<QString()> caption) {
  std::lock_guard<std::mutex> lock(g_handlerMutex);
  g_defaultCaption = std::move(caption);
}

MsgBoxAnswer ShowModalMsgBox(const MsgBoxRequest& request) {
  // A box without a parent still belongs to the window that raised it.
  QMessageBox box(request.parent ? request.parent : BoxOwnerWindow(nullptr, nullptr));
  box.setWindowTitle(request.caption);
  box.setText(request.text);
  // Must follow setWindowTitle, since an empty title makes it return without widening.
  WidenForCaption(box);
  switch (request.buttons) {
    case MsgBoxButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgBoxButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgBoxButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
  }
  switch (box.exec()) {
    case QMessageBox::Ok: return MsgBoxAnswer::Ok;
    case QMessageBox::Yes: return MsgBoxAnswer::Yes;
    case QMessageBox::No: return MsgBoxAnswer::No;
    default: return MsgBoxAnswer::Cancel;
  }
}

MsgBoxAnswer AskUser(const MsgBoxRequest& request) {
  MsgBoxHandler handler;
  std::function<QString()> defaultCaption;
  {
    // Copies are taken and the lock is released before anything is called. A handler may thus open
    // another box or replace itself without deadlocking on this non-recursive mutex, and its copy
    // stays alive while it runs.
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    handler = g_handler ? g_handler : g_fallback;
    defaultCaption = g_defaultCaption;
  }
  MsgBoxRequest shown = request;
  // Done before the handler is chosen, so a handler sees the same caption a person would.
  if (shown.caption.isEmpty() && defaultCaption) shown.caption = defaultCaption();
  if (handler) return handler(shown);
  return ShowModalMsgBox(shown);
}

MsgBoxHandler SetMsgBoxHandler(MsgBoxHandler handler) {
  std::lock_guard<std::mutex> lock(g_handlerMutex);
  // The old handler is handed back so that a caller can restore it later.
  MsgBoxHandler previous = std::move(g_handler);
  g_handler = std::move(handler);
  return previous;
}

MsgBoxHandler SetFallbackMsgBoxHandler(MsgBoxHandler handler) {
  std::lock_guard<std::mutex> lock(g_handlerMutex);
  MsgBoxHandler previous = std::move(g_fallback);
  g_fallback = std::move(handler);
  return previous;
}

bool MsgBoxAnsweredInProcess() {
  std::lock_guard<std::mutex> lock(g_handlerMutex);
  return g_handler || g_fallback;
}

}  // namespace kavo

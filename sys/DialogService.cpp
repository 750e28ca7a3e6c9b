#include "DialogService.h"

#include <QApplication>
#include <QMessageBox>

#include <mutex>

namespace kavo {
namespace {
std::mutex g_handlerMutex;
MsgBoxHandler g_handler;
MsgBoxHandler g_fallback;
}  // namespace

MsgBoxAnswer ShowModalMsgBox(const MsgBoxRequest& request) {
  QMessageBox box(request.parent);
  box.setWindowTitle(request.caption);
  box.setText(request.text);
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
  {
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    handler = g_handler ? g_handler : g_fallback;
  }
  if (handler) return handler(request);
  return ShowModalMsgBox(request);
}

MsgBoxHandler SetMsgBoxHandler(MsgBoxHandler handler) {
  std::lock_guard<std::mutex> lock(g_handlerMutex);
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

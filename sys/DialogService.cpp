#include "DialogService.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace kavo {
namespace {
std::mutex g_handlerMutex;
MsgBoxHandler g_handler;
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

// Unattended runs (KAVO_AUTO_ANSWER set) answer every box with its first
// button and print its text instead of waiting for a person.
static MsgBoxAnswer AutoAnswer(const MsgBoxRequest& request) {
  std::fprintf(stderr, "kavo: message: %s\n", request.text.toUtf8().constData());
  return request.buttons == MsgBoxButtons::YesNo ? MsgBoxAnswer::Yes : MsgBoxAnswer::Ok;
}

MsgBoxAnswer AskUser(const MsgBoxRequest& request) {
  MsgBoxHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    handler = g_handler;
  }
  if (handler) return handler(request);
  if (std::getenv("KAVO_AUTO_ANSWER")) return AutoAnswer(request);
  return ShowModalMsgBox(request);
}

MsgBoxHandler SetMsgBoxHandler(MsgBoxHandler handler) {
  std::lock_guard<std::mutex> lock(g_handlerMutex);
  MsgBoxHandler previous = std::move(g_handler);
  g_handler = std::move(handler);
  return previous;
}

}  // namespace kavo

#pragma once
// Every message box and confirmation of the program goes through here, so a
// headless test can answer it instead of blocking on a modal dialog.
#include <QString>

#include <functional>

class QWidget;

namespace kavo {

enum class MsgBoxButtons { Ok, OkCancel, YesNo };
enum class MsgBoxAnswer { Ok, Cancel, Yes, No };

struct MsgBoxRequest {
  QWidget* parent = nullptr;
  QString caption;
  QString text;
  MsgBoxButtons buttons = MsgBoxButtons::Ok;
};

using MsgBoxHandler = std::function<MsgBoxAnswer(const MsgBoxRequest&)>;

// Shows the box (through the installed handler) and returns the answer.
MsgBoxAnswer AskUser(const MsgBoxRequest& request);

// Replaces the handler; returns the previous one. An empty handler restores
// the fallback.
MsgBoxHandler SetMsgBoxHandler(MsgBoxHandler handler);

// Replaces the fallback, what answers while no handler is installed; returns
// the previous one. The program has none (a real modal dialog is shown);
// test and benchmark programs set one so that no box waits for a person.
MsgBoxHandler SetFallbackMsgBoxHandler(MsgBoxHandler handler);

// Whether boxes are answered in the process now (a handler or a fallback),
// not by a person.
bool MsgBoxAnsweredInProcess();

// Where a box without a caption of its own takes one from: the program's
// title, which the application reads from its settings. A box is never
// shown with an empty title.
void SetDefaultMsgBoxCaption(std::function<QString()> caption);

// The default handler, for callers that wrap it.
MsgBoxAnswer ShowModalMsgBox(const MsgBoxRequest& request);

}  // namespace kavo

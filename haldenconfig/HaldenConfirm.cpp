/*
 * Asks through the shared dialog service and blocks on its answer; an answer other than Ok counts
 * as a refusal.
 */
#include "haldenconfig/HaldenConfirm.h"

#include "haldenconfig/HaldenStrings.h"
#include "sys/DialogService.h"

namespace halden {

bool ConfirmDestructive(QWidget* parent, const QString& text) {
  kavo::MsgBoxRequest request;
  request.parent = parent;
  request.caption = LoadStr(4060);
  request.text = text;
  request.buttons = kavo::MsgBoxButtons::OkCancel;
  return kavo::AskUser(request) == kavo::MsgBoxAnswer::Ok;
}

}  // namespace halden

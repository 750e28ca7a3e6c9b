#include "haldenconfig/HaldenConfirm.h"

#include "sys/DialogService.h"

namespace halden {

bool ConfirmDestructive(QWidget* parent, const QString& text) {
  kavo::MsgBoxRequest request;
  request.parent = parent;
  request.caption = QStringLiteral("Halden.0远程配置");
  request.text = text;
  request.buttons = kavo::MsgBoxButtons::OkCancel;
  return kavo::AskUser(request) == kavo::MsgBoxAnswer::Ok;
}

}  // namespace halden

#include "CLogToolDlg.h"

#include <QPushButton>

#include "sys/DlgItems.h"

CLogToolDlg::CLogToolDlg(QWidget* parent) : QWidget(parent) {
  // The captions are the template's own; the string table has none for them.
  const struct { int id; const char* text; } buttons[] = {
      {1071, "调试日志"}, {1072, "操作日志"}, {1073, "远程日志"}};
  int x = 0;
  for (const auto& b : buttons) {
    auto* button = new QPushButton(QString::fromUtf8(b.text), this);
    button->setGeometry(x, 8, 90, 24);
    kavo::SetDlgCtrlID(button, b.id);
    x += 96;
  }
  hide();
}

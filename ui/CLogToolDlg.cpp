/*
 * Builds a row of three buttons, 90 pixels wide at steps of 96, gives them control ids and hides
 * the whole bar.
 */
#include "CLogToolDlg.h"

#include <QPushButton>

#include "sys/DlgItems.h"
#include "sys/StringTable.h"

CLogToolDlg::CLogToolDlg(QWidget* parent) : QWidget(parent) {
  const struct {
    int id;
    UINT text;
  } buttons[] = {{1071, 9701}, {1072, 9702}, {1073, 9703}};
  int x = 0;
  for (const auto& b : buttons) {
    auto* button = new QPushButton(LoadString(b.text), this);
    button->setGeometry(x, 8, 90, 24);
    kavo::SetDlgCtrlID(button, b.id);
    x += 96;
  }
  hide();
}

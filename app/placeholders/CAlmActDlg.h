#pragma once
// Placeholder: records the calls the main window makes until the real panel exists.
#include <QPushButton>
#include <QWidget>

#include "live/CVideoWnd.h"
#include "app/placeholders/PlaceholderLog.h"
#include "sys/DlgItems.h"
#include "sys/WinTypes.h"

class CAlmActDlg : public QWidget {
 public:
  explicit CAlmActDlg(QWidget* parent) : QWidget(parent), m_pVideoWnd(new CVideoWnd(nullptr, 1, 0, this)) {
    setObjectName("CAlmActDlg");
    kavo::SetDlgCtrlID(new QPushButton(this), 1021);  // talk
    kavo::SetDlgCtrlID(new QPushButton(this), 1307);  // sound
    placeholder::Record("CAlmActDlg::CAlmActDlg");
  }
  void OnClose() { placeholder::Record("CAlmActDlg::OnClose"); }
  CVideoWnd* m_pVideoWnd;
};

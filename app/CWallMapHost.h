#pragma once
// The main window as the TV-wall and e-map pages see it.
#include "wallmap/IWallMapHost.h"

class CLumoraDlg;

class CWallMapHost : public IWallMapHost {
 public:
  explicit CWallMapHost(CLumoraDlg* dlg) : m_dlg(dlg) {}

  QWidget* CreatePageToolbar(QWidget* parent, ToolbarVariant variant) override;
  void SetPageStyle(QWidget* toolbar, bool on) override;
  void SetButtonFace(QWidget* toolbar, Button button, int face) override;
  CDeviceListDlg* MainDeviceList() override;
  QWidget* MainWindow() override;

 private:
  CLumoraDlg* m_dlg;
};

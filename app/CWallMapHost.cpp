/*
 * Gives the TV-wall and e-map pages their own toolbar and a way to the main window's toolbar and
 * device list. Toolbars travel as plain QWidget pointers, so later calls cast them back and do
 * nothing when the widget is of another type.
 */
#include "app/CWallMapHost.h"

#include "app/CLumoraDlg.h"
#include "app/CVideoToolbarDlg.h"

QWidget* CWallMapHost::CreatePageToolbar(QWidget* parent, ToolbarVariant variant) {
  auto* bar = new CVideoToolbarDlg(parent,
                                   variant == kTVWallToolbar ? CVideoToolbarDlg::kTVWall : CVideoToolbarDlg::kEMap);
  if (variant == kTVWallToolbar) bar->SetPlaybackMode(1, 0);
  else bar->SetPlaybackMode(0, 1);
  bar->hide();
  return bar;
}

void CWallMapHost::SetPageStyle(QWidget* toolbar, bool on) {
  if (auto* bar = dynamic_cast<CVideoToolbarDlg*>(toolbar)) bar->SetPageStyle(on);
}

void CWallMapHost::SetButtonFace(QWidget* toolbar, Button button, int face) {
  // A null toolbar selects the main window's own one.
  auto* bar = toolbar ? dynamic_cast<CVideoToolbarDlg*>(toolbar) : m_dlg->m_pVideoToolbarDlg;
  if (!bar) return;
  // Any value other than patrol or talk ends at the sound button.
  CGdipButton* target = button == kPatrolButton ? bar->m_btnPatrol
                        : button == kTalkButton ? bar->m_btnTalk
                                                : bar->m_btnSound;
  if (target) target->LoadImageRes(face, "PNG");
}

CDeviceListDlg* CWallMapHost::MainDeviceList() { return m_dlg->m_pDeviceListDlg; }
QWidget* CWallMapHost::MainWindow() { return m_dlg; }

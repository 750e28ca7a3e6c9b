#pragma once
// Placeholder: records the calls the main window makes until the real panel exists.
#include <QWidget>

#include "app/placeholders/PlaceholderLog.h"
#include "ui/CGdipButton.h"
#include "sys/WinTypes.h"

class CVideoToolbarDlg : public QWidget {
 public:
  explicit CVideoToolbarDlg(QWidget* parent, int nMode)
      : QWidget(parent),
        m_nMode(nMode),
        m_btnDefaultRec(new CGdipButton(this)),
        m_btnSound(new CGdipButton(this)),
        m_btnTalk(new CGdipButton(this)) {
    setObjectName("CVideoToolbarDlg");
    placeholder::Record("CVideoToolbarDlg::CVideoToolbarDlg");
  }
  void ResizeWindow(BOOL /*bMax*/) { placeholder::Record("CVideoToolbarDlg::ResizeWindow"); }
  void ResetAlarmLinkButton() { placeholder::Record("CVideoToolbarDlg::ResetAlarmLinkButton"); }
  void ShowPlaybackLayoutBtns(BOOL bShow) {
    placeholder::Record(placeholder::Call("CVideoToolbarDlg::ShowPlaybackLayoutBtns", bShow));
  }
  void SetPlaybackMode(BOOL bPlayback, BOOL bHideLive) {
    placeholder::Record(placeholder::Call("CVideoToolbarDlg::SetPlaybackMode", bPlayback, bHideLive));
  }
  int m_nMode;
  CGdipButton* m_btnDefaultRec;  // record all: face 330 on, 331 off
  CGdipButton* m_btnSound;       // face 176 once all sound is closed
  CGdipButton* m_btnTalk;        // face 177 once no talk runs
  int m_bBroadcast = 0;          // an audio broadcast runs
};

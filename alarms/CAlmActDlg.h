#pragma once
// The alarm linkage window: a top-most pop-up listing the last 20 linked
// alarms (red until their device has been opened) beside a video window
// that plays the alarming camera, with talk and sound buttons. Closing only
// hides it; it also silences the alarm sounds and ends the blinking.
#include <QWidget>

#include <list>
#include <string>

#include "core/Records.h"
#include "sys/MsgTarget.h"

class CReportCtrl;
class CResMsgDlg;
class CVideoWnd;
class QPushButton;

class CAlmActDlg : public QWidget, public CMsgTarget {
 public:
  enum { IDD = 231, kMaxRows = 20, kVideoGridIndex = 37 };

  explicit CAlmActDlg(QWidget* parent);
  ~CAlmActDlg() override;

  void OnInitDialog();
  void AddAlarmInfo(DevInfo* dev, const QString& type, const QString& time);
  void ShowTopMost();
  void SetSpeakStatus(const char* devName, int nValue);
  int SwitchFullScreen();
  void OnClose();
  void OnNMDblclkListAlarm();
  void OnBnClickedBtnSpeak();
  void OnBnClickedBtnSound();
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

  CResMsgDlg* m_pMsgDlg;
  CVideoWnd* m_pVideoWnd;
  int m_bFullScreen = 0;
  QRect m_rcWnd;
  QRect m_rcVideo;
  kavo::SecretBox<DevInfo> m_DevInfoBox;  // the copy holds the password: out of core dumps
  DevInfo& m_DevInfo = *m_DevInfoBox;
  CReportCtrl* m_lstAlarm;
  QPushButton* m_btnSpeak;
  QPushButton* m_btnSound;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Devices may share a name: each row keeps its device's DevId as its row
  // data, a pointer into this list.
  std::list<std::string> m_rowDevIds;
  void RemoveAlarmRow(int row);
  void SetRowColor(int row, COLORREF color);
  void ResetButtons();
};

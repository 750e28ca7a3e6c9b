#pragma once
// The "Time/Alarm Set" page of the system configuration dialog: when alarms
// sound, whether offline/online notices are shown, and the device clock
// synchronisation that OK sends to every device.
#include <QWidget>

class QCheckBox;
class QLineEdit;
class CResMsgDlg;

class CSettingAlarmAudio : public QWidget {
 public:
  enum { IDD = 339 };

  explicit CSettingAlarmAudio(QWidget* parent);

  void OnInitDialog();
  void OnBnClickedCheckAlarmAudio();
  void OnBnClickedCheckLinkAudio();
  void OnBnClickedCheckFilter();
  void OnBnClickedCheckSyncTime();
  void OnBnClickedOk();

  QCheckBox* m_chkAlarmAudio;
  QCheckBox* m_chkLinkAudio;
  QCheckBox* m_chkFilter;
  QCheckBox* m_chkSyncTime;
  QLineEdit* m_edtDiff;
  QLineEdit* m_edtInterval;
  CResMsgDlg* m_pMsgDlg;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

#pragma once
// The system configuration dialog: the program-wide settings on the tabs of
// one tab bar. The pages belong to the subsystems whose settings they edit;
// this dialog creates, places and switches them. Closing it only hides it.
#include <QDialog>

#include <vector>

class CConfigPatrol;
class CDlgBroadcast;
class CForwardDlg;
class CKbConfig;
class CSetSwitchStreamDlg;
class CSettingAlarmAudio;
class CSettingPtzProtocol;
class CSettingSavePath;
class QTabBar;

class CSysSettingDlg : public QDialog {
  Q_OBJECT
 public:
  enum { IDD = 334, IDC_TAB = 1366 };
  // Tab positions; Broadcast and Forward only exist in a local login.
  enum Tab { kStorage, kPatrol, kPtz, kJoystick, kSwitchStream, kTimeAlarm, kBroadcast, kForward, kTabCount };

  explicit CSysSettingDlg(QWidget* parent = nullptr);

  void CreatePages();
  void OnTcnSelchangeTab();

  QTabBar* TabBar() const { return m_tab; }
  // The page of a tab position, whether or not it has a tab.
  QWidget* Page(Tab tab) const;

  CSettingSavePath* m_pSavePath = nullptr;
  CConfigPatrol* m_pConfigPatrol = nullptr;
  CSettingPtzProtocol* m_pPtzProtocol = nullptr;
  CKbConfig* m_pKbConfig = nullptr;
  CSetSwitchStreamDlg* m_pSwitchStream = nullptr;
  CForwardDlg* m_pForward = nullptr;
  CDlgBroadcast* m_pBroadcast = nullptr;
  CSettingAlarmAudio* m_pAlarmAudio = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QTabBar* m_tab;
  QRect m_rcTab;
};

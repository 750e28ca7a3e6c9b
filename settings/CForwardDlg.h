#pragma once
// The "Forward Service Setting" tab: starts, stops and adjusts the relay
// SDK's forwarding service on one of the computer's addresses, keeps its
// settings in ForwardInfo.xml and, in a local login, starts it again 10
// seconds after the page exists when it was running at the last save.
#include <QWidget>

#include <map>
#include <string>

#include "platform/ForwardService.h"
#include "sys/MsgTarget.h"

class CForwardDlg : public QWidget, public CMsgTarget {
 public:
  enum {
    IDD = 336,
    IDC_STATIC_RUN = 1368,
    IDC_CHECK_RUN = 1369,
    IDC_STATIC_IP = 1370,
    IDC_COMBO_IP = 1371,
    IDC_STATIC_PORT = 1009,
    IDC_EDIT_PORT = 1010,
    IDC_STATIC_CHANNELS = 1372,
    IDC_EDIT_CHANNELS = 1050,
    IDC_STATIC_USERS = 1011,
    IDC_EDIT_USERS = 1012,
    IDC_BTN_MODIFY = 1390,
    IDC_BTN_OK = 1373,
    IDC_STATIC_REFUSAL = 1374,
    ID_TIMER_RESTORE = 1001,
  };
  static constexpr UINT kRestoreDelayMs = 10000;
  static constexpr UINT kStartFailedText = 9880;  // the service could not start
  static constexpr UINT kAddressGoneText = 9882;  // the stored address is no longer the computer's
  static constexpr UINT kMovedText = 9883;        // the service runs on the new address and port
  static constexpr UINT kMoveFailedText = 9884;   // it could not move, and runs where it ran

  explicit CForwardDlg(QWidget* parent = nullptr);

  void OnBnClickedBtnOk();
  void OnBnClickedBtnModify();
  void OnEnChangeEditChannels();
  void OnEnChangeEditUsers();
  void OnTimer(UINT_PTR id) override;
  bool SaveForwardInfo();
  // Why the service refuses its peers now (empty: it does not).
  void ShowRefusal(const QString& why);

  QWidget* Ctrl(int id) const;
  bool IsRunning() const { return m_bRunning; }
  const kavo::relay::ForwardSettings& Settings() const { return m_settings; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Reads the controls; false when a number is out of its range.
  bool ReadControls();
  void ShowValues();
  void OnCountChanged(int id, int& last);
  // OK while the service runs: a new address or port moves it there.
  void MoveService(bool valid);

  // What the running service was started with (valid while m_bRunning).
  kavo::relay::ForwardSettings m_served;

  std::map<int, QWidget*> m_ctrls;
  kavo::relay::ForwardSettings m_settings;
  bool m_bRunning = false;
  int m_lastChannels = 100, m_lastUsers = 10;
};

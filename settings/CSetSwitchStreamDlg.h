#pragma once
// The "Switch Stream" tab of the system configuration dialog: display and
// start-up settings of the live video, the snapshot format and the exit
// password. Every change takes effect in the program-wide settings the
// moment it is clicked; UserInfo.xml keeps them the next time it is written.
#include <QWidget>

#include <map>

class CSetSwitchStreamDlg : public QWidget {
  Q_OBJECT
 public:
  enum {
    IDD = 335,
    IDC_CHECK_AUTO_SWITCH = 1367,
    IDC_CHECK_LAST_FRAME = 1372,
    IDC_RADIO_BMP = 1374,
    IDC_RADIO_JPG = 1375,
    IDC_RADIO_YUV = 1376,
    IDC_COMBO_DISP_MODE = 1378,
    IDC_CHECK_MONITOR = 1382,
    IDC_CHECK_EXIT_PWD = 1419,
  };
  static constexpr int kDisplayModeCount = 12;

  explicit CSetSwitchStreamDlg(QWidget* parent = nullptr);

  // The exit-password box follows the setting each time the page is shown:
  // the login dialog can change it in between.
  void OnShowWindow(bool show);

  void OnBnClickedCheckAutoSwitch();
  void OnBnClickedCheckLastFrame();
  void OnBnClickedRadioBmp();
  void OnBnClickedRadioJpg();
  void OnBnClickedRadioYuv();
  void OnCbnSelchangeComboDispMode();
  void OnBnClickedCheckMonitor();
  void OnBnClickedCheckExitPwd();

  // Drop-down positions 0..11 are 1, 4, 6, 8, 9, 10, 13, 16, 25, 36, 49, 64
  // windows; anything else is 4.
  static int DisplayModeAt(int position);
  // The position that shows a stored mode; one that is not listed shows "4".
  static int DisplayModePosition(int mode);

  QWidget* Ctrl(int id) const;

 private:
  bool Checked(int id) const;
  std::map<int, QWidget*> m_ctrls;
};

#pragma once
// The Joystick tab of the system configuration dialog: the serial PTZ
// keyboard's port settings, kept in KeyboardParams.txt, and whether it steers
// the focused window's device or every window's.
#include <QWidget>

#include <string>

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace ptz {
// The whole text is a decimal number from 1 to 255.
bool ValidComPort(const std::string& text, int* port);
// The file's line: "Switch=%d,COMPort=%d,BandRate=%d,DataBits=%d,StopBits=%d,Verify=%s,FlowControl=%s".
std::string KeyboardLine(int on, int port, int baud, int dataBits, int stopBitsX10, const std::string& parity,
                         const std::string& flow);
}  // namespace ptz

class CKbConfig : public QWidget {
 public:
  enum { IDD = 234 };
  explicit CKbConfig(QWidget* parent);
  void OnCbnSelchangeEnable();
  void OnBnClickedBtnSave();

  QComboBox* m_cmbEnable = nullptr;      // 1114
  QLineEdit* m_edtPort = nullptr;        // 1048
  QComboBox* m_cmbBaud = nullptr;        // 1115
  QComboBox* m_cmbDataBits = nullptr;    // 1050
  QComboBox* m_cmbStopBits = nullptr;    // 1052
  QComboBox* m_cmbParity = nullptr;      // 1054
  QComboBox* m_cmbFlow = nullptr;        // 1116
  QRadioButton* m_rdoFocused = nullptr;  // 1380
  QRadioButton* m_rdoAll = nullptr;      // 1381

 protected:
  void keyPressEvent(class QKeyEvent* event) override;

 private:
  void OnInitDialog();
  void EnableControls(bool on);
};

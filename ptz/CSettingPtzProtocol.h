#pragma once
// The PTZ tab of the system configuration dialog: chooses the PTZ protocol
// plug-in, keeps the choice in Config/PtzProtocol.xml and loads the saved
// one a second after the program started.
#include <QWidget>

#include "sys/MsgTarget.h"

class QCheckBox;
class QComboBox;

class CSettingPtzProtocol : public QWidget, public CMsgTarget {
 public:
  enum { IDD = 332 };
  static constexpr UINT_PTR kLoadTimer = 1001;

  explicit CSettingPtzProtocol(QWidget* parent);
  void OnTimer(UINT_PTR id) override;
  void OnBnClickedCheckCustom();
  void OnBnClickedBtnSave();
  void OnBnClickedCancel();

  QCheckBox* m_chkCustom = nullptr;    // 1363
  QComboBox* m_cmbProtocol = nullptr;  // 1365

 protected:
  void keyPressEvent(class QKeyEvent* event) override;

 private:
  void OnInitDialog();
  bool LoadProtocol();
};

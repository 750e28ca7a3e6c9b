#pragma once
// The Storage tab of the system configuration: the folder into which the
// logged-in user's manual recordings and snapshots go. It is the SavePath
// of the user's login-history entry; Save stores it there and hands it to
// the record-search page's players.
#include <QWidget>

#include <string>

#include "sys/WinTypes.h"

class CResMsgDlg;
class QLineEdit;

class CSettingSavePath : public QWidget {
 public:
  enum {
    IDD = 277,
    IDC_EDIT_PATH = 1048,
    IDC_BTN_BROWSE = 1189,
    IDC_BTN_SAVE = 1312,
    IDC_BTN_CANCEL = 1001,
    IDC_LABEL = 1004
  };
  explicit CSettingSavePath(QWidget* parent);

  void OnBnClickedBtnBrowse();
  void OnBnClickedBtnSave();
  void OnBnClickedBtnCancel();
  // Edit 1048 from the path the page holds.
  void RefillPathEdit();

  QLineEdit* PathEdit() const { return m_edit; }
  const std::string& HeldPath() const { return m_path; }  // GBK
  int LastMessage() const { return m_lastMessage; }
  CResMsgDlg* MsgDlg() const { return m_pResMsgDlg; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Message(int stringId);

  QLineEdit* m_edit;
  CResMsgDlg* m_pResMsgDlg;
  std::string m_path;
  int m_lastMessage = 0;
};

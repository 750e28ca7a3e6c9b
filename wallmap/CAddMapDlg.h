#pragma once
// The add-map dialog: a name (30 characters at most) and a JPEG picture
// chosen with Browse. Add hands both to the map view and closes, whether or
// not the view took the name; an empty field keeps the dialog open.
#include <QDialog>

class CMapDlg;
class CResMsgDlg;
class QLineEdit;

class CAddMapDlg : public QDialog {
 public:
  enum {
    IDD = 319,
    IDC_EDIT_NAME = 1048,
    IDC_EDIT_PATH = 1049,
    IDC_BTN_BROWSE = 1189,
    IDC_BTN_ADD = 1359,
    IDC_BTN_CANCEL = 1360,
    kMaxName = 30
  };
  explicit CAddMapDlg(CMapDlg* owner);

  void ClearFields();
  void OnBnClickedBrowse();
  void OnBnClickedAdd();
  QLineEdit* NameEdit() const { return m_editName; }
  QLineEdit* PathEdit() const { return m_editPath; }
  CResMsgDlg* MsgDlg() const { return m_pMsgDlg; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  CMapDlg* m_pOwner;
  CResMsgDlg* m_pMsgDlg;
  QLineEdit* m_editName;
  QLineEdit* m_editPath;
};

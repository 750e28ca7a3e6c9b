#pragma once
// The button bar on top of the configuration manager: one button per
// sub-page (device, user, record, remote configuration, maintenance) and the
// "Alarm linkage" button, which has no action. The button of the shown
// sub-page carries the orange caption.
#include <QImage>
#include <QRect>
#include <QWidget>

#include "sys/WinTypes.h"

class CGdipButton;
class CResMsgDlg;

class CConfigToolDlg : public QWidget {
  Q_OBJECT
 public:
  enum {
    IDD = 140,
    IDC_BTN_DEV_MANAGE = 1065,
    IDC_BTN_USER_MANAGE = 1068,
    IDC_BTN_REC_MANAGE = 1013,
    IDC_BTN_REMOTE_CONFIG = 1069,
    IDC_BTN_REMOTE_MAINT = 1070,
    IDC_BTN_ALARM_LINK = 1014,
  };
  static constexpr COLORREF kSelectedCaption = 0x2171F7;  // RGB(247, 113, 33)
  static constexpr int kButtonCount = 6;
  // Button ids in bar order.
  static const int kButtonIds[kButtonCount];

  explicit CConfigToolDlg(QWidget* parent = nullptr);

  // Where the refusals are shown: the device page's message box.
  void SetMsgDlg(CResMsgDlg* box) { m_pMsgDlg = box; }
  void SelectDevButton();
  // The button of `id` selected, the five others caption colour 0.
  void SelectButton(int id);

  void OnBnClickedBtnDevManage();
  void OnBnClickedBtnUserManage();
  void OnBnClickedBtnRecManage();
  void OnBnClickedBtnRemoteConfig();
  void OnBnClickedBtnRemoteMaint();
  void OnBnClickedBtnAlarmLink() {}

  // The place of the button at bar position 0..5 for an interface language.
  static QRect ButtonRect(int position, int language);

  CGdipButton* Button(int id) const;
  int Repaints() const { return m_nRepaints; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Refuse(UINT textId);
  // Selects the button and repaints the bar.
  void Chosen(int id);

  CGdipButton* m_buttons[kButtonCount] = {};
  CResMsgDlg* m_pMsgDlg = nullptr;
  BOOL m_bInit = FALSE;
  int m_nRepaints = 0;
  QImage m_imgBack;
};

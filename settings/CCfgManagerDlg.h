#pragma once
// The configuration page (page 3 of the main window): the button bar on top
// chooses one of five sub-pages, the device list (or the user list) runs
// down the left and the chosen sub-page fills the rest. Switching only shows
// and hides; every sub-page is created once with the page.
#include <QImage>
#include <QRect>
#include <QWidget>

#include "sys/WinTypes.h"

class CConfigToolDlg;
class CMsgTarget;
class CDeviceListDlg;
class CDlgRemoteConfig;
class CGdipButton;
class CSettingDevInfoDlg;
class CSettingLongDlg;
class CSettingMaintDlg;
class CSettingRecordDlg;
class CSettingUserInfoDlg;
class CUserListDlg;

// Where the parts of the page go for a page of W x H.
struct CfgManagerLayout {
  QRect bar, lists, area, defaultRec, recDetail, recordPage, hddStatus;
};
CfgManagerLayout CfgManagerLayoutFor(int W, int H, bool extScreen);

class CCfgManagerDlg : public QWidget {
  Q_OBJECT
 public:
  enum { IDD = 324, IDC_BTN_DEFAULT_REC = 1297, IDC_BTN_REC_DETAIL = 1298, IDC_BTN_HDD_STATUS = 1487 };

  CCfgManagerDlg(const QRect& rect, QWidget* parent);
  ~CCfgManagerDlg() override;

  void ShowDevManage();
  void ShowUserManage();
  void ShowRecordManage();
  void ShowRemoteConfig();
  void ShowRemoteMaintain();
  // Where the maintenance replies of the device control go.
  CMsgTarget* MaintenancePage() const;
  void LayoutChildWnd();
  void ResizeDlg(BOOL maximised);
  void SetExtScreenMode(BOOL on) { m_bExtScreen = on; }

  void OnBnClickedBtnDefaultRec();
  void OnBnClickedBtnRecDetail();
  // The disk status box, modal: the operator picks storage paths by it.
  void OnBnClickedBtnHddStatus();

  int m_bExtScreen = 0;
  int m_nMonitor = 0;  // the extension monitor the page stands on, 0 the main screen
  QRect m_rcStored;    // the page rectangle
  QRect m_rcArea;      // the sub-page area
  CConfigToolDlg* m_pConfigToolDlg = nullptr;
  CDeviceListDlg* m_pDevListDlg = nullptr;
  CUserListDlg* m_pUserListDlg = nullptr;
  CSettingDevInfoDlg* m_pSettingDevInfoDlg = nullptr;
  CSettingUserInfoDlg* m_pSettingUserInfoDlg = nullptr;
  CSettingRecordDlg* m_pSettingRecordDlg = nullptr;
  CSettingLongDlg* m_pSettingLongDlg = nullptr;
  CDlgRemoteConfig* m_pDlgRemoteConfig = nullptr;
  CSettingMaintDlg* m_pSettingMaintDlg = nullptr;
  CGdipButton* m_btnRecord = nullptr;     // 1297 "Start Record" / "Stop Record"
  CGdipButton* m_btnDetail = nullptr;     // 1298 "Detail"
  CGdipButton* m_btnHddStatus = nullptr;  // 1487 "Disk Status", on every sub-page

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Stores the new index, hides the record buttons and every page but
  // `keep`, and closes what the page left behind hosts. Returns the index
  // shown before.
  int Enter(int page, QWidget* keep);

  BOOL m_bInit = FALSE;
  int m_nShown = -1;  // the sub-page this page shows
  QImage m_imgBack;
};

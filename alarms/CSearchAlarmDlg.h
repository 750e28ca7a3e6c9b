#pragma once
// The alarm log search page (main-window page 2): a device, a time range
// and the kinds of alarm; the matching lines of the alarm log in one list.
#include <QWidget>

#include <vector>

#include "alarms/AlarmLogFiles.h"
#include "core/Records.h"
#include "sys/WinTypes.h"

class CDeviceListDlg;
class CGdipButton;
class CReportCtrl;
class CResMsgDlg;
class CTGroupBox;
class CTransparentStatic;
class QCheckBox;
class QDateTimeEdit;
struct _VSS_DEV_INFO;

class CSearchAlarmDlg : public QWidget {
 public:
  enum { IDD = 148, kTypeBoxes = 14 };

  CSearchAlarmDlg(const QRect& rect, QWidget* parent);
  ~CSearchAlarmDlg() override;

  void OnInitDialog();
  int SetSearchDevInfo(DevInfo* dev);
  void SetSearchVssDevInfo(_VSS_DEV_INFO* item);
  void SetExtScreenMode(BOOL on) { m_bExtScreen = on; }
  void ResizeDlg(BOOL bMax);
  void OnBnClickedBtnQuery();
  void OnBnClickedCheckAll();
  void OnBnClickedCheckType(int box);
  // 0 done, -1 refused (with its message).
  int SearchAlarmLog();
  void ShowAlarmLog();
  void LayoutControls(int W, int H);

  CResMsgDlg* m_pMsgDlg;
  CDeviceListDlg* m_pDevListDlg;
  int m_bInit = 0;
  QRect m_rcPage;
  std::vector<_ALARM_LOG_INFO> m_lstResult;
  kavo::SecretBox<DevInfo> m_DevInfoBox;  // the copy holds the password: out of core dumps
  DevInfo& m_DevInfo = *m_DevInfoBox;
  int m_nTypeFilter[kTypeBoxes] = {};
  int m_bExtScreen = 0;
  int m_nMonitor = 0;
  CReportCtrl* m_lstResultCtrl;
  QDateTimeEdit* m_dtFrom;
  QDateTimeEdit* m_dtTo;
  CTGroupBox* m_grpQuery;
  CTransparentStatic* m_lblDevice;
  QCheckBox* m_chkAll;
  QCheckBox* m_chkType[kTypeBoxes];
  CGdipButton* m_btnQuery;
  CGdipButton* m_btnPrev;
  CGdipButton* m_btnNext;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Place(int id, int x, int y, int w, int h);
  void ClearResults();
  bool NoDeviceChosen() const;
};

// The check boxes of the kinds, in the table's order, with their codes.
struct AlarmTypeBox {
  int id;
  int code;
  int stringId;
};
extern const AlarmTypeBox kAlarmTypeBoxes[CSearchAlarmDlg::kTypeBoxes];

#pragma once
// The record search page (main-window page 1): the operator picks a device,
// searches its recordings and plays them. Play by file: a time range and
// filters fill a result list of 20 rows a page, a row plays on a double
// click. Play by time: each device picked takes a timeline row showing its
// day, and a double click in a row plays it from that second.
//
// The search itself lives in SearchRecState / LocalRecSearch; the nine
// playback windows sit in `PlaybackArea()` behind IPlaybackWindows. Local
// storage is searched here; the device's own storage and the relay platform
// answer "not available" for now, and nothing is sent to them.
#include <QWidget>

#include <map>

#include "core/Records.h"
#include "playback/LocalRecSearch.h"
#include "playback/RecSearchTypes.h"
#include "playback/SearchRecState.h"
#include "sys/WinTypes.h"

class CDeviceListDlg;
class CPlayBackTollBar;
class CReportCtrl;
class CResMsgDlg;
class IPlaybackWindows;
struct _VSS_DEV_INFO;

class CSearchRecDlg : public QWidget {
 public:
  enum { IDD = 149, kNoWindow = 200 };
  // Control ids of the page.
  enum Ctrl {
    IDC_BTN_PLAY_BY_FILE = 1380, IDC_BTN_PLAY_BY_TIME = 1381,
    IDC_COMBO_SOURCE = 1114, IDC_COMBO_TYPE = 1054, IDC_TIME_FROM = 1234, IDC_TIME_TO = 1244,
    IDC_COMBO_MEDIA = 1115, IDC_COMBO_STREAM = 1050, IDC_EDIT_MIN = 1051, IDC_EDIT_MAX = 1052,
    IDC_BTN_QUERY = 1218, IDC_BTN_PREV = 1237, IDC_BTN_NEXT = 1238,
    IDC_BTN_STOP_DOWNLOAD = 1220, IDC_BTN_DOWNLOAD = 1219, IDC_LIST_RECORD = 1239, IDC_PAGE_TEXT = 1250,
    IDC_DEVICE_NAME = 1233, IDC_HINT = 1251, IDC_DAY = 1370,
    IDC_CHECK_SYNC = 1399, IDC_SYNC_TIME = 1400, IDC_BTN_PLAY = 1401,
    IDC_LEGEND_ALARM = 1395, IDC_LEGEND_PLAN = 1396, IDC_LEGEND_NONE = 1397, IDC_LEGEND_HINT = 1398,
    IDC_DAY_LABEL = 1371,
    IDC_DL_LABEL = 1428, IDC_DL_DEVICE = 1376, IDC_DL_STATUS = 1374, IDC_DL_PROGRESS = 1375,
    IDC_DL_START_LABEL = 1372, IDC_DL_START = 1402, IDC_DL_END_LABEL = 1373, IDC_DL_END = 1403,
    IDC_BTN_DL_BY_TIME = 1425, IDC_BTN_DL_STOP = 1427,
    IDC_CHECK_ALL = 1481, IDC_BTN_CLIP = 1489,
    IDC_GROUP = 1076, IDC_LBL_DEVICE = 1126, IDC_LBL_SOURCE = 1240, IDC_LBL_TYPE = 1241, IDC_LBL_RANGE = 1242,
    IDC_LBL_TO = 1243, IDC_LBL_MEDIA = 1245, IDC_LBL_STREAM = 1246, IDC_LBL_SIZE = 1247, IDC_LBL_TO2 = 1248,
    IDC_LBL_BYTES = 1249,
  };

  CSearchRecDlg(const QRect& rect, QWidget* parent);
  ~CSearchRecDlg() override;

  // The playback windows; null restores the no-op set.
  void SetPlaybackWindows(IPlaybackWindows* windows);
  QWidget* PlaybackArea() const { return m_pPlaybackArea; }
  QWidget* Ctrl(int id) const;

  // Modes and layout.
  void OnBnClickedBtnPlayByFile();
  void OnBnClickedBtnPlayByTime();
  void UpdateSearchArea();
  void ShowDownloadByTimeCtrls(bool show);
  void LayoutPlayers();
  void ResizeDlg(BOOL bMax);
  void SetExtScreenMode(BOOL on);
  void SetSplitCount(int n);
  void SwitchFullScreen();
  void SwitchShowList();
  void RedrawTimeBar();
  void SetMouseMode(int mode);
  void SetFullDisp(int on);
  void SetPlayersFullDisp(int on);

  // Synchronous play of the timeline rows.
  void OnBnClickedCheckSync();
  void OnBnClickedBtnPlay();

  // By file: Query, the list and its pages, a row's double click.
  void OnBnClickedBtnSearch();
  int SearchLocalRecFile();
  int ShowRecFileList();
  void OnBnClickedBtnPrePage();
  void OnBnClickedBtnNextPage();
  void OnNMDblclkListRecord();
  void OnCbnSelchangeRecSource();
  void OnBnClickedBtnCut();

  // The device the page works on.
  void SetSearchDevInfo(DevInfo* dev);
  void SetSearchVssDevInfo(_VSS_DEV_INFO* item);

  // A double click on the timeline (second -100: on the row's name).
  void OnTimeBarDblClk(int row, int second);

  // Playback control from the main window and the toolbar.
  void StopAllReplay();
  void StopAllPlayers();
  void DestroyPlayers();

  // The page's state, read by its playback windows and by tests.
  RecFilePaging m_paging;
  TimeRowTable m_rows;
  DevInfo m_oDevInfo;
  DevInfo m_oDlDevInfo;  // target of a download by time
  _VSS_DEV_INFO* m_pVssDevInfo;  // copy of the platform device chosen (owned)
  BYTE m_bVssMode = 0;
  std::string m_strSavePath;
  std::string m_strRecordRoot;  // stands for the default record folder of downloads
  int m_bDownload = 0;
  int m_bPlayByTime = 0;
  int m_nSplitCount = 4;
  int m_nCurWnd = 0;
  int m_nMouseMode = 0;
  int m_bFullScreen = 0;
  int m_bShowList = 1;
  int m_bExtScreen = 0;
  int m_nMonitor = 0;
  int m_bInited = 0;
  QRect m_rcPage;

  CResMsgDlg* m_pMsgDlg;
  CDeviceListDlg* m_pDevListDlg;
  CPlayBackTollBar* m_pTimeBar;
  CReportCtrl* m_pList;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnInitDialog();
  void BuildControls();
  void FillCombos();
  void ApplyMode();
  void LayoutBelow(int x0, int O, int B, int W, int H, int PH, int right);
  void Place(int id, int x, int y, int w, int h);
  void ShowIds(std::initializer_list<int> ids, bool show);
  void ResetResultList();
  void ShowPageRows();
  void UpdatePageButtons();
  void Message(int stringId);
  recsearch::RecFileCriteria CriteriaFromPage() const;
  bool HasFreePlayer() const;
  int SelectedListRow() const;
  void SetSearchDevInfoByTime(const DevInfo& dev);
  void SetSearchDevInfoByFile(const DevInfo& dev);

  std::map<int, QWidget*> m_ctrls;
  QWidget* m_pPlaybackArea;
  IPlaybackWindows* m_pWindows;
};

#pragma once
// The record search page (main-window page 1): the operator picks a device,
// searches its recordings and plays them. Play by file: a time range and
// filters fill a result list of 20 rows a page, a row plays on a double
// click. Play by time: each device picked takes a timeline row showing its
// day, and a double click in a row plays it from that second.
//
// The search itself lives in SearchRecState / LocalRecSearch; the nine
// playback windows sit in `PlaybackArea()` behind IPlaybackWindows. The
// recordings are those of the local storage paths, of a device's own
// storage (CSearchRecDlgFrontEnd / Replay) and of another client reached
// through the relay platform (CSearchRecDlgPlatform / PlatformDay).
#include <QWidget>

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "core/Records.h"
#include "playback/FrontEndRecSearch.h"
#include "playback/PlatformDownload.h"
#include "playback/PlatformPlayback.h"
#include "playback/PlatformRecSearch.h"
#include "playback/SearchRecState.h"
#include "recording/LocalRecSearch.h"
#include "recording/RecSearchTypes.h"
#include "sys/WinTypes.h"

class CDeviceListDlg;
class CFrontEndRecords;
class CMsgTarget;
class CPlayBackTollBar;
class CReportCtrl;
class CResMsgDlg;
class IPlaybackWindows;
struct _VSS_DEV_INFO;
struct _RELK_SEARCH_RSP;
struct _RELK_REPLAY_START_RSP;

class CSearchRecDlg : public QWidget {
 public:
  enum { IDD = 149, kNoWindow = 200 };
  // Control ids of the page.
  enum Ctrl {
    IDC_BTN_PLAY_BY_FILE = 1380,
    IDC_BTN_PLAY_BY_TIME = 1381,
    IDC_COMBO_SOURCE = 1114,
    IDC_COMBO_TYPE = 1054,
    IDC_TIME_FROM = 1234,
    IDC_TIME_TO = 1244,
    IDC_COMBO_MEDIA = 1115,
    IDC_COMBO_STREAM = 1050,
    IDC_EDIT_MIN = 1051,
    IDC_EDIT_MAX = 1052,
    IDC_BTN_QUERY = 1218,
    IDC_BTN_PREV = 1237,
    IDC_BTN_NEXT = 1238,
    IDC_BTN_STOP_DOWNLOAD = 1220,
    IDC_BTN_DOWNLOAD = 1219,
    IDC_LIST_RECORD = 1239,
    IDC_PAGE_TEXT = 1250,
    IDC_DEVICE_NAME = 1233,
    IDC_HINT = 1251,
    IDC_DAY = 1370,
    IDC_CHECK_SYNC = 1399,
    IDC_SYNC_TIME = 1400,
    IDC_BTN_PLAY = 1401,
    IDC_LEGEND_ALARM = 1395,
    IDC_LEGEND_PLAN = 1396,
    IDC_LEGEND_NONE = 1397,
    IDC_LEGEND_HINT = 1398,
    IDC_DAY_LABEL = 1371,
    IDC_DL_LABEL = 1428,
    IDC_DL_DEVICE = 1376,
    IDC_DL_STATUS = 1374,
    IDC_DL_PROGRESS = 1375,
    IDC_DL_START_LABEL = 1372,
    IDC_DL_START = 1402,
    IDC_DL_END_LABEL = 1373,
    IDC_DL_END = 1403,
    IDC_BTN_DL_BY_TIME = 1425,
    IDC_BTN_DL_STOP = 1427,
    IDC_CHECK_ALL = 1481,
    IDC_BTN_CLIP = 1489,
    IDC_GROUP = 1076,
    IDC_LBL_DEVICE = 1126,
    IDC_LBL_SOURCE = 1240,
    IDC_LBL_TYPE = 1241,
    IDC_LBL_RANGE = 1242,
    IDC_LBL_TO = 1243,
    IDC_LBL_MEDIA = 1245,
    IDC_LBL_STREAM = 1246,
    IDC_LBL_SIZE = 1247,
    IDC_LBL_TO2 = 1248,
    IDC_LBL_BYTES = 1249,
  };

  CSearchRecDlg(const QRect& rect, QWidget* parent);
  ~CSearchRecDlg() override;

  // The playback windows; null restores the no-op set.
  void SetPlaybackWindows(IPlaybackWindows* windows);
  IPlaybackWindows& PlaybackWindows() const { return *m_pWindows; }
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
  // A new save folder from the Storage page (GBK).
  void SetPlayersSavePath(int languageFlag, const std::string& gbkFolder);

  // Synchronous play of the timeline rows.
  void OnBnClickedCheckSync();
  void OnBnClickedBtnPlay();

  // By file: Query, the list and its pages, a row's double click.
  void OnBnClickedBtnSearch();
  // The search of the local records runs off the page: true until its
  // answer is shown or it is stopped (the Query button stops it meanwhile).
  bool LocalSearching() const { return m_bLocalSearching; }
  void StopLocalSearch();
  int ShowRecFileList();
  void OnBnClickedBtnPrePage();
  void OnBnClickedBtnNextPage();
  void OnNMDblclkListRecord();
  void OnCbnSelchangeRecSource();
  void OnBnClickedBtnCut();

  // Another client's recordings through the relay platform: the file search
  // and the answers the main window hands over (a day's answer fills the
  // timeline row that asked for it).
  bool SearchPlatformRecFile(int page);
  void OnReplaySearchResponse(const _RELK_SEARCH_RSP* answer);
  void OnReplaySearchByDateResponse(const char* key, int channel, const char* map, int year, int month, int day);
  // Playback by file: a list row's double click asks the platform, its
  // answer opens a window, frames come through the UI thread in order, and
  // the stop notice frees the window.
  void PlayPlatformRecFile(const std::string& path);
  void OnReplayStartResponse(const _RELK_REPLAY_START_RSP* answer);
  void OnReplayData(const platformrec::ReplayFrame& frame);
  void OnReplayStop(const char* file);
  // A play-bar command of a window that plays a platform file; false when
  // the window plays none.
  bool OnPlatformWindowCommand(int window, int command, int value);
  platformrec::VssReplayWindow m_vssReplay[kPlaybackWindows];
  // Playback by date of a platform row: the row's double click asks the
  // platform for its day from a second on (or seeks it when it plays); the
  // frames, with the stream's parameters at each file, set the window up and
  // feed it on the UI thread; the stop notice frees the row. Frames of no
  // playing row are dropped (0), else 1.
  int OnReplayByDateData(const platformrec::ReplayFrame& frame);
  void OnReplayByDateStop(const char* key, int channel);
  // A play-bar command, or the progress, of a window a platform row plays;
  // false when no playing platform row names the window.
  bool OnPlatformRowCommand(int window, int command, int value);
  bool OnPlatformRowProgress(int window, int seconds);
  // The window's player is set for a pushed stream again before new parameters.
  void OnPlayerReinit(int window);
  // The login of the relay server whose list holds the item of this key; -1 none.
  intptr_t GetVssUserIdByKey(const char* key) const;
  // A window is named by a timeline row of either table.
  bool IsPlayerUsedByRow(int window) const;
  // Downloads of ticked platform rows, one after the other, into the
  // download folder: the Download button starts and stops them.
  void OnPlatformDownloadButton();
  void OnDownloadData(const platformrec::DownloadFeed::Chunk& chunk);
  // `serverLost`: the server it was relayed from went, the file is not whole.
  void OnDownloadStop(const char* file, bool serverLost = false);
  platformrec::PlatformDownloadFile m_platformDownload;
  intptr_t m_platformDownloadLogin = 0;  // the relay server the running download comes from
  // The login of a relay server was lost: its download fails, its replays end.
  void OnPlatformServerLost(intptr_t login);

  // The device the page works on.
  void SetSearchDevInfo(DevInfo* dev);
  void SetSearchVssDevInfo(_VSS_DEV_INFO* item);

  // A double click on the timeline (second -100: on the row's name).
  void OnTimeBarDblClk(int row, int second);

  // The device's own storage: the file search by pages, a recorder
  // channel's day, and relay peers waiting for a device's file list.
  long SearchRemoteRecFile(int page, int clearList);
  long OnSearchRemoteRecFileResponse(long mirtelId, const std::string& text);
  void AppendRemoteRows();
  long SearchNVRRecByDate(DevInfo* dev, _REC_DAY_INFO day);
  long OnQueryNVRRecFileResponse(long mirtelId, const std::string& text);
  // A peer waits for the file list of the device with this control id; it
  // is answered by that device's next file-list answer, or fails after
  // the queue's timeout.
  void AddPendingPlatformSearch(long mirtelId, frontend::PendingPlatformSearches::Answer answer);
  void ExpirePendingPlatformSearches();
  // Where the device-control sink posts the page's messages.
  CMsgTarget* FrontEndTarget() const;

  // Downloads of the device's files, one ticked row after the other, and
  // of a recorder channel's time range to MP4.
  void OnBnClickedBtnDownload();
  long OnDownloadEvent(long mirtelId, long type);
  long OnDownloadProgress(long mirtelId, const std::string& text);
  void OnBnClickedBtnDownloadByTime();
  void OnBnClickedBtnStopDownload();
  void OnDownloadByTimeProgress(long mirtelId, long value);
  void LockSearch(bool lock);

  // Playback of the device's own recordings: the device streams a file or
  // a recorder channel's time into a window (control id -> window).
  int PlayRemoteRecFile(const std::string& path, int listRow);
  int OnNVRReplay(int row, int second);
  long OnCtrolNVRReplay(int cmd, int value, int row);
  void OnMediaParamRecv(long mirtelId, const std::string& text, int kind);
  void OnMediaDataRecv(long mirtelId, const unsigned char* data, long len, const unsigned char* info);
  void OnDevReplayStop(long mirtelId, long status, long channel);
  // The operator's play-bar command in a window a device streams into;
  // false when no device streams there. Previous and next seek a recorder
  // by 600 s.
  bool OnStreamCtrlCmd(int window, int command, int value);
  std::map<long, int> m_map;
  std::map<long, int> m_mapChannel;  // control id -> recorder channel, -1 a file
  std::map<long, int> m_mapRow;      // control id -> timeline row, -1 a list row

  // Playback control from the main window and the toolbar.
  void StopAllReplay();
  void StopAllPlayers();
  void DestroyPlayers();

  // The page's state, read by its playback windows and by tests.
  RecFilePaging m_paging;
  bool m_bLocalSearching = false;
  TimeRowTable m_rows;
  platformrec::VssRowTable m_vssRows;
  kavo::SecretBox<DevInfo> m_oDevInfoBox;  // the copy holds the password: out of core dumps
  DevInfo& m_oDevInfo = *m_oDevInfoBox;
  kavo::SecretBox<DevInfo> m_oDlDevInfoBox;  // the copy holds the password: out of core dumps
  DevInfo& m_oDlDevInfo = *m_oDlDevInfoBox;  // target of a download by time
  _VSS_DEV_INFO* m_pVssDevInfo;              // copy of the platform device chosen (owned)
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

  // Front-end search and download state.
  std::vector<_REC_FILE_INFO> m_lstRecFile;
  int m_nFileCount = 0;
  int m_nRemotePageCount = 0;
  int m_nRemotePage = 0;
  bool m_bFrontEndList = false;  // the list holds a device's files
  frontend::PendingPlatformSearches m_lstPendingSearch;
  int m_nDownloadRow = -1;
  int m_bQueueDone = 0;
  long m_lDownloadId = 0;  // control id of the device downloading
  IMirtelCtrl* m_pDownloadCtrl = nullptr;
  std::string m_szDownloadLocal;
  long m_lByTimeId = 0;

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
  void StartLocalSearch();
  void OnLocalSearchDone(unsigned serial, int message, std::vector<_REC_FILE_INFO> rows);
  enum : UINT { kQueryText = 461, kStopSearchText = 626 };
  std::thread m_localSearch;
  std::shared_ptr<std::atomic<bool>> m_localCancel;
  unsigned m_nLocalSearch = 0;
  recsearch::RecFileCriteria CriteriaFromPage() const;
  bool HasFreePlayer() const;
  int SelectedListRow() const;
  void SetSearchDevInfoByTime(const DevInfo& dev);
  void SetSearchDevInfoByFile(const DevInfo& dev);
  void SetSearchVssDevInfoByTime(const _VSS_DEV_INFO& item);

  void OnFrontEndSearch();
  bool StartDownloadFrom(int row);

  std::map<int, QWidget*> m_ctrls;
  QWidget* m_pPlaybackArea;
  std::unique_ptr<CFrontEndRecords> m_pFrontEnd;
  IPlaybackWindows* m_pWindows;
  std::unique_ptr<platformrec::ReplayFeed> m_pReplayFeed;  // made at the first platform playback
  void StopPlatformReplay(int window);
  void EnsureReplayFeed();
  void OnPlatformRowDblClk(int row, int second);
  void ReleasePlatformRow(int row);
  void EndPlatformRow(int row);
  bool StartPlatformDownloadFrom(int row);
  std::unique_ptr<platformrec::DownloadFeed> m_pDownloadFeed;
  int64_t m_dwLastProgress = 0;
};

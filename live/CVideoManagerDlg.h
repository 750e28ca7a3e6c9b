#pragma once
// The video grid of the live-preview page: 64 owned video windows, of which
// the first N are shown in one of the twelve display modes. One instance is
// the main screen's (a child of the main window), one more per extra monitor
// (an extension screen, a window of its own). The grid selects windows,
// maximises one, goes full screen, swaps two windows after a drag (also
// across screens), opens and stops watches with their stream rules, saves
// the open windows to Config/Recover.xml and brings them back, and carries
// the operator's actions on the selected window. UI thread only.
#include <QRect>
#include <QWidget>

#include <mutex>
#include <string>
#include <vector>

#include "core/Records.h"
#include "live/CVideoWndCoord.h"
#include "live/PatrolStep.h"
#include "live/VssDevInfo.h"
#include "sdk/pulvex/StreamRecords.h"
#include "sys/WinTypes.h"

class CResMsgDlg;
class CVideoWnd;
class QKeyEvent;
class QTimer;

class CVideoManagerDlg : public QWidget {
 public:
  enum { IDD = 138, kWndCount = 64 };

  CVideoManagerDlg(int left, int top, int right, int bottom, QWidget* pParent, int bPopup);
  ~CVideoManagerDlg() override;

  // Every manager alive, in creation order; the main one has m_bPopup 0.
  static const std::vector<CVideoManagerDlg*>& Managers();
  static CVideoManagerDlg* MainManager();

  BOOL OnInitDialog();

  // --- layout and display state
  void SetDisplayMode(int mode, BOOL bFullScreen, BOOL bForce);
  void FullScreen();
  void MaximizeWnd(int index);
  void RestoreWnd();
  void ShowAllWnd();
  void HideAllWnd();
  void ResizeWindow(BOOL bMaximized);
  void SetZoomMode(int mode);
  void LockScreen();
  int HasFreeWnd();

  // --- input from the windows and the main window
  void OnWndMouseMsg(UINT msg, int index);
  // True when the key was consumed (Esc, Enter, Alt+F4).
  bool OnKeyMsg(QKeyEvent* key);
  void SelectWnd(int index);
  void ChangeDispWnd(CVideoWnd* pSrc, QWidget* pUnderCursor);

  // --- watch operations
  int AddWatch(int index, DevInfo* pDev, int bSave, int bFindFree, int bKeep, int reserved, int bRangeCheck,
               int bStreamRule);
  int AddVssWatch(int index, const _VSS_DEV_INFO* pEntry, int nStreamType, int nContext, const _VIDEO_PARAM* pVideo,
                  const _AUDIO_PARAM* pAudio);
  int AddVssWatchAt(int index, const _VSS_DEV_INFO* pEntry, int nStreamType, int nContext, const _VIDEO_PARAM* pVideo,
                    const _AUDIO_PARAM* pAudio);
  int OnStopWatch();
  int StopWatch(int index, int bFlag);
  int RemoveAllWatch();
  int SwitchCifD1();
  void SwitchStreamByDispMode(int count, int bMain);
  int SaveWatchStatus();
  int RecoverWatchStatus();

  // --- video tours (one per window; the tour page holds their points)
  int OnPatrol();
  int StartPatrol(int index);
  int StopPatrol(int index);
  // One second of every running tour (the 1000 ms tour timer).
  void OnPatrolTimer();
  int OnPatrolAddWatch(int index, const char* key);
  int IsPatrolDevOnline(const char* key);
  int FindPatrolWnd(const char* key, int* index);
  // "Player", "PlayerEx1".."PlayerEx3"; empty for a further screen.
  std::string PatrolScreenName() const;

  // --- operator actions on the selected window
  int OnSpeak();
  int OnStopSpeak(const DevInfo& dev);
  int SetSpeakStatus(const char* key, int nValue);
  int OnOpenSound();
  int OnSnapShot();
  int OnManualRecord();
  // The window's manual recording into today's folder of its camera below
  // the manual-record folder (refused, and said, when that folder's disk is
  // not mounted); > 0 started.
  long StartManualRecording(CVideoWnd* w);
  // Stops the manual recordings whose file could not be written, as the
  // operator's own stop does (the window's mark and the record button go
  // off), and tells the operator.
  void EndFailedManualRecords();
  int PtzAction(const char* command);
  int SendPtzCmd(const char* command);
  int SetPtzDirection(int a, int b, int c);
  int SetPtzAdvance(int value);
  int SetPtzPreset(int channel, const char* command);
  int GetSelPtzAddr();
  int GetSelDevInfo(DevInfo** out);
  int SetFullDisp();
  int SetShowLastFrame();
  int FlipVideo();

  CVideoWnd* Wnd(int index) const;
  bool IsSelWndVssOpen() const;

  // --- members
  CResMsgDlg* m_pMsgDlg = nullptr;
  QRect m_rcNormal;
  QRect m_rcCurrent;
  CVideoWnd* m_pVideoWnd[kWndCount] = {};
  unsigned char m_bFullScreen = 0;
  int m_bMaxInFull = 0;
  int m_bSingleFull = 0;
  QRect m_wpSaved;
  QWidget* m_hOldParent = nullptr;
  int m_nSelWnd = 0;
  int m_bSoundOn = 0;
  int m_bTalkOn = 0;
  int m_bInited = 0;
  int m_bForceLayout = 0;
  int m_nWndCount = 0;
  _PATROL_STATE m_PatrolState[kWndCount];
  std::mutex m_PatrolLock;
  QTimer* m_pPatrolTimer = nullptr;
  int m_nMonitorNum = 0;
  unsigned char m_bLocked = 0;
  int m_bPopup = 0;
  int m_nDispMode = 0;
  VideoWndRect m_rcMaxWnd{0, 0, 0, 0};
  unsigned char m_bMaxWnd = 0;

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void MoveTo(const QRect& rc);
  void KeepPlace();
  void SetActive();
  void LayoutWindows(int mode);
  void MaximizeOne(int index);
  void RestoreOne(bool inFull);
  void RecountShown();
  void SingleWindowStreamRule();
  void MaximizeStreamRule(int shownBefore);
  void RestoreStreamRule();
  void Silence(CVideoWnd* wnd, bool platformSoundOnly);
  int FindFreeWnd(int from) const;
  void MoveSound(int from, int to);
  void ShowSelFaces();
  CVideoWnd* FindWnd(QWidget* w, bool withGrandparent) const;
  void SwapContents(CVideoWnd* T, CVideoWnd* S);
  void WriteRecover();
  bool LookupOnline(CVideoWnd* wnd);

  bool m_bKeepingPlace = false;
};

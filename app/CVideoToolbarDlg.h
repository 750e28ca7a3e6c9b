#pragma once
// The strip of image buttons above the video area: layouts, full screen,
// stream switch, capture, talk, sound, audio broadcast, local record, tour,
// alarm linkage, fill mode, screen lock, stop, stop all, record all, the
// mouse modes, the TV-wall drawing and the playback layouts, and a clock.
// Four exist, told apart by their mode: 0 the main window's live preview,
// 1 the TV-wall page's, 2 the e-map page's, 3 the record-search page's.
// Nearly every button forwards to the main window or a video manager; the
// toolbar itself keeps only the broadcast, lock and page-style state.
#include <QWidget>

#include <map>

#include "sys/WinTypes.h"
#include "ui/CGdipButton.h"  // the panels set faces on the named buttons

class CLumoraDlg;
class CVideoManagerDlg;
class QTimer;

class CVideoToolbarDlg : public QWidget {
 public:
  enum { IDD = 134, ID_TIMER_CLOCK = 100 };
  enum Mode { kLive = 0, kTVWall = 1, kEMap = 2, kRecordSearch = 3 };

  CVideoToolbarDlg(QWidget* parent, int nMode);
  ~CVideoToolbarDlg() override;

  void SetPlaybackMode(BOOL bTVWallSet, BOOL bHideLive);
  void ShowPlaybackLayoutBtns(BOOL bShow);
  void ResizeWindow(BOOL bMax);
  void SetPageStyle(BOOL bFlag) { m_bPageStyle = bFlag; }
  void StopAllWatchConfirmed();
  void ResetAlarmLinkButton();

  // The buttons' actions, as a press runs them.
  void OnBtnTalk();
  void OnBtnSound();
  void OnBtnBroadcast();
  // Ends a running broadcast: the devices stop speaking, the face goes idle.
  void StopBroadcast();
  void OnBtnStopAll();
  void OnBtnFillMode();
  void OnBtnTour();
  void OnBtnDefaultRec();
  void OnBtnLock();
  void OnBtnAlarmLink();
  void OnBtnFullScreen();
  void OnMouseMode(int mode);
  void OnLayout(int count);
  void OnPlaybackLayout(int count);

  CGdipButton* Button(int id) const;
  bool ClockRunning() const;
  QString ClockText() const;

  int m_nMode;
  int m_bLocked = 0;
  int m_bBroadcast = 0;  // an audio broadcast runs
  int m_bTracking = 0;
  int m_bPageStyle = 0;
  CGdipButton* m_btnDefaultRec = nullptr;  // record all: face 330 on, 331 off
  // The record-all button's face and tip for the state: the tip names what
  // a click does (stop everything while it records, else start).
  void ShowAllRecordState(bool recording);
  CGdipButton* m_btnSound = nullptr;  // face 176 once all sound is closed
  CGdipButton* m_btnTalk = nullptr;   // face 177 once no talk runs
  CGdipButton* m_btnBroadcast = nullptr;
  CGdipButton* m_btnPatrol = nullptr;
  CGdipButton* m_btnFullDisp = nullptr;
  CGdipButton* m_btnLock = nullptr;
  CGdipButton* m_btnAlarmLink = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnInitDialog();
  CGdipButton* AddButton(int id, int x, int face, int tip, int width = 22);
  void OnClicked(int id);
  CLumoraDlg* Main() const;
  CVideoManagerDlg* FocusedManager() const;
  void ShowMsg(UINT id) const;
  void Show(std::initializer_list<int> ids, bool show);
  void MoveX(int id, int x);
  void CloudRow(std::initializer_list<int> ids, int lastId);
  void UpdateAllRecordFace();
  void SetLiveButtonsEnabled(bool enabled);

  std::map<int, CGdipButton*> m_buttons;
  QTimer* m_pClock = nullptr;
};

// The toolbar of the main window (mode 0), for the faces other panels set.
CVideoToolbarDlg* MainToolbar();

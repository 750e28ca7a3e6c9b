#pragma once
// One video window: a render area in which one stream plays, with a 2-pixel
// focus frame around it. A video manager holds 64 of them; the alarm-linkage
// window and the e-map video window hold one each (the alarm and map kinds).
//
// Watching: AddWatch shows a device's stream (building its url, choosing
// between the device's two stream sessions), StopWatch and ClearWatchInfo end
// it while keeping what a recording, a relay peer or the alarm window still
// uses, and the switches move between main and sub stream. A platform (relay
// server) stream plays through a CVssPlayer instead.
//
// View: painting, placement, the mouse (selection, drag swap, zoom cursors,
// presets), the context menu and the operator actions on the shown stream.
// Everything runs on the UI thread.
#include <QCursor>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

#include "core/DeviceBlocks.h"
#include "core/Records.h"
#include "live/CVideoWndCoord.h"
#include "live/IRenderOwner.h"
#include "live/VssDevInfo.h"
#include "sdk/pulvex/StreamRecords.h"

class CRtspEvents;
class CResMsgDlg;
class CVideoManagerDlg;
class QLabel;
class QMenu;

// Mouse and key messages that a window passes to its manager.
enum : UINT {
  LIVE_WM_KEYDOWN = 0x100,
  LIVE_WM_LBUTTONDOWN = 0x201,
  LIVE_WM_LBUTTONUP = 0x202,
  LIVE_WM_LBUTTONDBLCLK = 0x203,
  LIVE_WM_RBUTTONDOWN = 0x204,
  LIVE_WM_RBUTTONUP = 0x205,
  LIVE_WM_RBUTTONDBLCLK = 0x206,
  LIVE_WM_MBUTTONDOWN = 0x207,
};

// Two lowercase hexadecimal digits per byte, in order.
std::string BytesToHexString(const unsigned char* bytes, int length);

class CVideoWnd : public QWidget, public IRenderOwner {
 public:
  enum { IDD = 139, IDC_RENDER = 1063, ID_TIMER_DRAG = 100, kAlarmWndIndex = 37 };

  CVideoWnd(CVideoManagerDlg* pOwner, int bAlarmWnd, int bMapWnd, QWidget* parent);
  ~CVideoWnd() override;

  // --- watching
  int AddWatch(DevInfo* pDev, int bKeep);
  int StopWatch(int bRefresh);
  int ClearWatchInfo();
  int ResetWatch() override;
  int ReleaseWithoutWait();
  int SwitchCifD1();
  int AutoSwitchCIF();
  int SwitchCifToD1();
  int AutoSwitchMainStream();
  int AutoSwitchMainStreamEx();
  int OnRecoverSubStream();

  // --- platform streams
  int AddVssWatch(const _VSS_DEV_INFO* pEntry, int nStreamType, int nContext, const _VIDEO_PARAM* pVideo,
                  const _AUDIO_PARAM* pAudio);
  int TakeVssWatch(const _VSS_DEV_INFO* pEntry, int nStreamType, int nContext);
  int StopVssWatch();
  // The relay server ended the platform video shown here: it stops, and the
  // window says why (one of the texts below) until it shows something again.
  enum : UINT { kVssStreamStoppedText = 1907, kVssServiceStoppedText = 1908 };
  void EndVssWatch(UINT whyText);
  int ClearVssWatchInfo();
  int SwitchVssMainStream();
  int SwitchVssSubStream();
  static intptr_t GetVssLoginHandle(const char* mac);
  // Asks the platform for the preset list of the platform video shown here:
  // the relay server's login handle, the item's key and its channel.
  void InvitePlatformPresets() const;

  // --- view and operator actions
  // The window's number, which a screen reader reads as its name ("Window 3").
  void SetWndIndex(int index);
  int GetWndIndex() const { return m_nWndIndex; }
  void DrawFocusBorder(BOOL bSelected);
  void MoveWnd(int x, int y, int w, int h);
  void GetWndPos(VideoWndRect* out) const { *out = m_rcWnd; }
  int OpenSound();
  int SwitchSpeak();
  void SetSpeakStatus(int nValue);
  int SnapShot(const char* pathPrefix);
  long StartManualRec(const char* folder);
  int StopManualRec();
  // True when this window's manual recording has ended by itself (its file
  // could not be written) and waits to be stopped.
  bool ManualRecEnded() const;
  int PtzAction(const char* command);
  int SetPtzDirection(int a, int b, int c);
  int SetPtzAdvance(int value);
  int SetPtzPreset(int channel, const char* command);
  void SetZoomMode(int mode);
  void OnVideoFlip();
  int SetFullDisp();
  int SetShowLastFrame();
  void OnRemoteConfig();

  // --- IRenderOwner
  bool IsAlarmWindow() const override { return m_bAlarmWnd != 0; }
  bool IsMapWindow() const override { return m_bMapWnd != 0; }
  void SetSignalLost(bool lost, NoSignalReason reason = NoSignalReason::kNone) override;

  QWidget* RenderArea() const { return m_pRenderArea; }
  CVideoManagerDlg* Owner() const { return m_pOwner; }
  // Something is shown: a device watch or a platform stream.
  bool IsBusy() const { return m_bWatching || m_bVssOpen; }
  bool SignalLost() const { return m_bSignalLost; }
  bool LoginRefused() const { return m_signalReason == NoSignalReason::kLoginRefused; }
  // Given to an ONVIF camera that has not told its stream addresses yet:
  // the window says it waits and opens the stream when the answer comes.
  bool AwaitingCamera() const { return m_bAwaitingCamera; }
  // The text shown over the picture (no signal, a refused login, an ended
  // platform video); empty when none is shown.
  QString NoticeText() const;
  // The session of the shown device that renders into this window, or null.
  CRtspEvents* RenderingSession() const;
  // The menu the right button opens here (built fresh each time).
  std::unique_ptr<QMenu> BuildContextMenu();
  // The texts of the talk, sound and manual-record items in the present state.
  QString TalkItemText() const;
  QString SoundItemText(bool on) const;
  QString RecordItemText() const;
  // A drag that started here ends over `target` (tests and the drop path).
  void DropOn(QWidget* target);
  // A command of the context menu (its action's data).
  void OnMenuCommand(int command);

  // --- state (the manager and the other subsystems read it)
  CVideoManagerDlg* m_pOwner = nullptr;
  int m_bAlarmWnd = 0;
  int m_bMapWnd = 0;
  char m_szManualRecPath[1024] = {};
  int m_nZoomMode = 0;
  int m_bSoundOn = 0;
  int m_bTalkOn = 0;
  int m_bWatching = 0;
  kavo::SecretBox<DevInfo> m_DevInfoBox;  // the copy holds the password: out of core dumps
  DevInfo& m_DevInfo = *m_DevInfoBox;
  _VSS_DEV_INFO m_VssDevInfo{};
  int m_nVssStreamType = -1;
  int m_nVssContext = -1;
  unsigned char m_bVssOpen = 0;
  unsigned char m_bVssSound = 0;
  int m_bSwitchToMain = 0;
  int m_bSwitchByRule = 0;
  int m_bManualRecord = 0;
  int m_bAutoSwitch = 1;
  unsigned char m_bInLayout = 0;  // set and read by the manager only

  int m_nWndIndex = 0;
  VideoWndRect m_rcWnd{0, 0, 0, 0};
  int m_bLButtonDown = 0;
  int m_bDragging = 0;
  int m_bMouseTracked = 0;
  int m_bTalkRequested = 0;
  unsigned char m_bSelected = 0;
  CResMsgDlg* m_pMsgDlg = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  class CRenderArea;
  static const char* SlotName(int slot);  // "RtspEvent1" / "RtspEvent2", as the logs name them

  DevInfo* FindRecord() const;
  CRtspEvents* OpenStream(DevInfo* R, CRtspEvents* S, int slot, int wanted, const std::string& suffix, bool clearData,
                          const char* logPrefix);
  bool FreeForOpen(DevInfo* R, CRtspEvents* S, int slot);
  void ShowSession(CRtspEvents* S, int slot, const char* logPrefix);
  void ReleaseSessions(DevInfo* R, bool stopWatch);
  int AwaitCamera(const DevInfo& R, const std::string& suffix);
  void AskCamera();
  void OnCameraAnswer(unsigned long ask, int result, const OnvifDevInfoBlock& block);
  void EndAwaitCamera();
  void ShowAwaitingCamera();
  int Reopen(const char* suffix);
  void ResetZoomEverywhere();
  int CallSound(CRtspEvents* S, bool open);
  std::string VssKey() const;
  // Closes the open relay stream and invites it again as main (1) or sub (0) stream.
  int SwitchVssStream(int streamType);
  int VssChannel() const;

  bool HandleMouse(QMouseEvent* event, UINT msg);
  bool HandleLocked(QEvent* event);
  // The picture (render area and its players) over the window inside its frame.
  void LayoutPicture();
  void FetchPresets();
  void UpdateCursor();
  void StartDrag();
  void EndDrag(const QPoint& globalPos);
  void ShowContextMenu(const QPoint& globalPos);
  void ShowMsg(UINT stringId, const std::string& tail = std::string());

  QWidget* m_pRenderArea = nullptr;
  QLabel* m_pDragImage = nullptr;
  int m_nDragTimer = 0;
  bool m_bSignalLost = false;
  NoSignalReason m_signalReason = NoSignalReason::kNone;  // shown while the signal is lost
  bool m_bAwaitingCamera = false;
  unsigned long m_nCameraAsk = 0;  // the question whose answer the window waits for
  QCursor m_hCursor[4];
};

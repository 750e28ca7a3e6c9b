/*
 * Builds the row of picture buttons above the video area and turns each click into a call on the
 * video manager, the record search, the TV wall or another part of the main window. One class
 * serves several pages: m_nMode tells them apart, and the toolbar made in live mode registers
 * itself as the one MainToolbar() returns. Buttons are known by number, created from tables, kept
 * in m_buttons and sent through OnClicked. Page changes only show, hide and move them. Shared
 * state such as g_nFullDisp and the broadcast flag decides the faces.
 */
#include "app/CVideoToolbarDlg.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include <cstring>

#include "app/CLumoraDlg.h"
#include "core/AppUtils.h"
#include "core/BroadcastInfo.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/RecoverFile.h"
#include "core/Settings.h"
#include "live/CRtspEvents.h"
#include "live/CVideoManagerDlg.h"
#include "live/CVideoWnd.h"
#include "live/ILiveHost.h"
#include "live/LiveControls.h"
#include "sdk/mirtel/IMirtelCtrl.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "ui/CGdipButton.h"
#include "ui/CResMsgDlg.h"
#include "ui/SkinFiles.h"

namespace {

// Set by the constructor in live mode and cleared by the destructor of that same toolbar, so
// callers must expect null.
CVideoToolbarDlg* g_pMainToolbar = nullptr;

// The face and the tip are resource numbers; a tip of 0 leaves the button without one.
struct ButtonDef {
  int id, x, face, tip;
};

// Position, face and tip of every button after creation.
const ButtonDef kButtons[] = {
    {1352, 50, 294, 314},  {1353, 77, 293, 315},  {1354, 104, 292, 316}, {1355, 131, 295, 317}, {1017, 200, 188, 300},
    {1018, 233, 187, 301}, {1020, 266, 175, 303}, {1021, 299, 177, 304}, {1022, 332, 176, 305}, {1374, 365, 967, 1083},
    {1286, 398, 276, 311}, {1284, 431, 240, 309}, {1282, 464, 230, 307}, {1283, 497, 233, 308}, {1288, 530, 280, 313},
    {1019, 563, 178, 302}, {1281, 596, 208, 306}, {1289, 629, 331, 318}, {1285, 233, 239, 310}, {1383, 266, 1409, 1423},
    {1380, 332, 179, 0},   {1381, 365, 1408, 0},  {1382, 398, 180, 0},   {1387, 431, 183, 0},   {1388, 464, 184, 0},
    {1389, 497, 185, 0},   {1386, 530, 186, 0},   {1505, 563, 208, 0},
};
// Each pair is a button number and its x position.
const int kSeparators[][2] = {{1384, 175}, {1385, 663}};
// The four layout tables run in parallel and must keep the same order and length. Button 1027, for
// example, is at index 3, so it takes face 182, name 895 and a count of 8 windows.
const int kLayoutIds[] = {1023, 1024, 1025, 1027, 1026, 1031, 1032, 1028, 1029, 1030, 1033, 1034};
const int kLayoutFaces[] = {179, 180, 181, 182, 183, 328, 325, 184, 185, 186, 326, 327};
// A screen reader reads the layout menu's words (the count); the tip says
// what the count is of.
const int kLayoutNames[] = {878, 879, 894, 895, 896, 960, 961, 897, 898, 899, 962, 963};
const int kLayoutCounts[] = {1, 4, 6, 8, 9, 10, 13, 16, 25, 36, 49, 64};
// Paired by index with kMouseModes, whose values are not in rising order: button 1353 selects mode
// 3 and button 1354 mode 1.
const int kMouseIds[] = {1352, 1353, 1354, 1355};
const int kMouseModes[] = {0, 3, 1, 2};
// Each pair is a button number and the split count it asks for.
const std::pair<int, int> kPlaybackLayouts[] = {{1380, 1},  {1381, 2},  {1382, 4}, {1387, 9},
                                                {1388, 16}, {1389, 25}, {1386, 36}};
constexpr int kLiveIds[] = {1017, 1018, 1019, 1020, 1021, 1022, 1374, 1281, 1282, 1283, 1284, 1286, 1288, 1289};

int LayoutIndex(int id) {
  for (int i = 0; i < 12; ++i)
    if (kLayoutIds[i] == id) return i;
  return -1;
}

// With withPlatform true, a window showing platform video counts as watching too. A null manager
// counts as nothing open.
bool AnyWatching(CVideoManagerDlg* m, bool withPlatform) {
  if (!m) return false;
  for (int i = 0; i < CVideoManagerDlg::kWndCount; ++i) {
    CVideoWnd* w = m->Wnd(i);
    if (w && (w->m_bWatching || (withPlatform && w->m_bVssOpen))) return true;
  }
  return false;
}

}  // namespace

CVideoToolbarDlg* MainToolbar() { return g_pMainToolbar; }

CVideoToolbarDlg::CVideoToolbarDlg(QWidget* parent, int nMode) : QWidget(parent), m_nMode(nMode) {
  setObjectName("CVideoToolbarDlg");
  // Registered before OnInitDialog, so that MainToolbar() already answers while the buttons are
  // being made.
  if (nMode == kLive) g_pMainToolbar = this;
  OnInitDialog();
}

CVideoToolbarDlg::~CVideoToolbarDlg() {
  // Another toolbar may be the registered one; its entry must survive the end of this one.
  if (g_pMainToolbar == this) g_pMainToolbar = nullptr;
}

// Every button gets the same y of 10 and height of 22, and its number is bound into the click
// handler. The toolbar also filters the button's events, because a mouse release over a button
// goes to the button and not to the toolbar. The map entry is what Button() finds later.
CGdipButton* CVideoToolbarDlg::AddButton(int id, int x, int face, int tip, int width) {
  auto* b = new CGdipButton(this);
  kavo::SetDlgCtrlID(b, id);
  b->setObjectName(QString("btn%1").arg(id));
  b->setGeometry(x, 10, width, 22);
  b->LoadImageRes(face, "PNG");
  if (tip) b->SetTipText(LoadString(tip));
  QObject::connect(b, &QAbstractButton::clicked, this, [this, id] { OnClicked(id); });
  b->installEventFilter(this);
  m_buttons[id] = b;
  return b;
}

CGdipButton* CVideoToolbarDlg::Button(int id) const {
  auto it = m_buttons.find(id);
  return it == m_buttons.end() ? nullptr : it->second;
}

void CVideoToolbarDlg::OnInitDialog() {
  for (const ButtonDef& d : kButtons) AddButton(d.id, d.x, d.face, d.tip);
  // A separator is a button 7 pixels wide that is disabled, so it cannot be clicked.
  for (const auto& s : kSeparators) AddButton(s[0], s[1], 343, 0, 7)->setEnabled(false);
  for (int i = 0; i < 12; ++i) {
    // The layout buttons stand 25 pixels apart: the first at x 683, the last, index 11, at 958.
    CGdipButton* b = AddButton(kLayoutIds[i], 683 + 25 * i, kLayoutFaces[i], 0);
    b->SetTipText(kLayoutCounts[i] == 1 ? LoadString(10140) : LoadString(10141).arg(kLayoutCounts[i]));
    b->SetReaderName(LoadString(kLayoutNames[i]));
  }
  AddButton(1287, 0, 0, 0)->hide();
  // These pointers can be fetched only after the loops above, since Button() returns null for a
  // number not yet added. UpdateAllRecordFace below already uses m_btnDefaultRec.
  m_btnTalk = Button(1021);
  m_btnSound = Button(1022);
  m_btnBroadcast = Button(1374);
  m_btnPatrol = Button(1284);
  m_btnAlarmLink = Button(1282);
  m_btnFullDisp = Button(1283);
  m_btnLock = Button(1288);
  m_btnDefaultRec = Button(1289);
  m_btnFullDisp->LoadImageRes(g_nFullDisp ? 233 : 232, "PNG");
  UpdateAllRecordFace();
  // For a login type other than 0 two buttons go away and the rest close up. The ten listed
  // numbers take x 233 to 530 in steps of 33, and 1289 follows at 563.
  if (g_nLoginType != 0) {
    Show({1018, 1374}, false);
    CloudRow({1020, 1021, 1022, 1286, 1284, 1282, 1283, 1288, 1019, 1281}, 1289);
  }
  // The playback group shows only on the record-search page.
  Show({1380, 1381, 1382, 1383, 1387, 1388, 1389, 1386, 1505, 1285}, false);
  m_pClock = new QTimer(this);
  m_pClock->setInterval(1000);
  QObject::connect(m_pClock, &QTimer::timeout, this, [this] {
    if (isVisible()) update();
  });
  // The clock needs a screen at least 1152 pixels wide. ResizeWindow uses the same limit when it
  // starts the timer again, so the two must change together.
  if (g_nScreenWidth > 1151) m_pClock->start();
}

// The last strategy decides whether everything records.
void CVideoToolbarDlg::UpdateAllRecordFace() {
  CLumoraDlg* main = Main();
  int all = 0;
  // With no strategy, or with no device to record, the result is 0.
  for (const RecSchemeInfo* s : g_lstRecSchemeInfo) all = (s->OnOff && !g_lstDevInfo.empty()) ? 1 : 0;
  // Only the live toolbar may write the shared flag; toolbars on other pages just show the result.
  if (main && m_nMode == kLive) main->m_bAllRecording = all;
  ShowAllRecordState(all);
}

void CVideoToolbarDlg::ShowAllRecordState(bool recording) {
  m_btnDefaultRec->LoadImageRes(recording ? 330 : 331, "PNG");
  m_btnDefaultRec->SetTipText(LoadString(recording ? 332 : 318), TRUE);
}

// Looks for the main window among the parents. A toolbar that is not below it asks the live
// toolbar instead, and the test against this keeps the live toolbar from calling itself without
// end. The result can be null, so callers check it.
CLumoraDlg* CVideoToolbarDlg::Main() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* d = dynamic_cast<CLumoraDlg*>(w)) return d;
  if (g_pMainToolbar && g_pMainToolbar != this) return g_pMainToolbar->Main();
  return nullptr;
}

// Prefers the active video manager, which may belong to an extra screen, and falls back to the
// main one. The result may be null.
CVideoManagerDlg* CVideoToolbarDlg::FocusedManager() const {
  CLumoraDlg* main = Main();
  if (!main) return CVideoManagerDlg::MainManager();
  return main->m_pActiveVideoMgr ? main->m_pActiveVideoMgr : main->m_pVideoManagerDlg;
}

void CVideoToolbarDlg::ShowMsg(UINT id) const {
  CLumoraDlg* main = Main();
  if (main && main->m_pResMsgDlg) main->m_pResMsgDlg->ShowMessage(LoadString(id), CResMsgDlg::kTypeInfo, 0);
}

void CVideoToolbarDlg::Show(std::initializer_list<int> ids, bool show) {
  for (int id : ids)
    if (CGdipButton* b = Button(id)) b->setVisible(show);
}

void CVideoToolbarDlg::MoveX(int id, int x) {
  if (CGdipButton* b = Button(id)) b->move(x, b->y());
}

// Closes the gaps left by hidden buttons: the given numbers are placed from x 233 in steps of 33,
// in list order, and lastId, unless 0, takes the next place. Visibility is not changed.
void CVideoToolbarDlg::CloudRow(std::initializer_list<int> ids, int lastId) {
  int x = 233;
  for (int id : ids) {
    MoveX(id, x);
    x += 33;
  }
  if (lastId) MoveX(lastId, x);
}

void CVideoToolbarDlg::OnClicked(int id) {
  CVideoManagerDlg* focused = FocusedManager();
  CLumoraDlg* main = Main();
  // The three groups that have tables are settled first, so the switch holds only the single
  // buttons.
  if (const int li = LayoutIndex(id); li >= 0) return OnLayout(kLayoutCounts[li]);
  for (int i = 0; i < 4; ++i)
    if (kMouseIds[i] == id) return OnMouseMode(kMouseModes[i]);
  for (const auto& [pid, n] : kPlaybackLayouts)
    if (pid == id) return OnPlaybackLayout(n);
  switch (id) {
    case 1017: return OnBtnFullScreen();
    case 1018:
      if (focused) focused->SwitchCifD1();
      return;
    case 1020:
      if (focused) focused->OnSnapShot();
      return;
    case 1021: return OnBtnTalk();
    case 1022: return OnBtnSound();
    case 1374: return OnBtnBroadcast();
    case 1286:
      if (focused) focused->OnManualRecord();
      return;
    case 1284: return OnBtnTour();
    case 1282: return OnBtnAlarmLink();
    case 1283: return OnBtnFillMode();
    case 1288: return OnBtnLock();
    case 1019:
      if (focused) focused->OnStopWatch();
      return;
    case 1281: return OnBtnStopAll();
    case 1289: return OnBtnDefaultRec();
    case 1285:
      if (main) main->ShowTVWallLayoutDlg();
      return;
    case 1287:
      if (main && main->m_pVideoManagerDlg) main->m_pVideoManagerDlg->FlipVideo();
      return;
    case 1383:
      if (main && main->m_pSearchRecDlg) main->m_pSearchRecDlg->SwitchShowList();
      return;
    case 1505:
      if (main && main->m_pSearchRecDlg) main->m_pSearchRecDlg->StopAllPlayers();
      return;
    default: return;
  }
}

// Acts on the main manager even when an extra screen is active. The new layout must be set before
// the two saves, or they would store the old one.
void CVideoToolbarDlg::OnLayout(int count) {
  CVideoManagerDlg* m = CVideoManagerDlg::MainManager();
  if (!m) return;
  m->SetDisplayMode(count, 0, 0);
  m->SaveWatchStatus();
  SaveRecoverInfo();
}

void CVideoToolbarDlg::OnPlaybackLayout(int count) {
  CLumoraDlg* main = Main();
  if (main && main->m_pSearchRecDlg) main->m_pSearchRecDlg->SetSplitCount(count);
}

void CVideoToolbarDlg::OnBtnFullScreen() {
  CLumoraDlg* main = Main();
  // A toolbar made for the record search drives that dialog whatever page number is current; on
  // pages other than 0 and 1 the press of another toolbar does nothing.
  if (g_nCurPage == 1 || m_nMode == kRecordSearch) {
    if (main && main->m_pSearchRecDlg) main->m_pSearchRecDlg->SwitchFullScreen();
  } else if (g_nCurPage == 0) {
    if (CVideoManagerDlg* m = CVideoManagerDlg::MainManager()) m->FullScreen();
  }
}

void CVideoToolbarDlg::OnMouseMode(int mode) {
  CLumoraDlg* main = Main();
  if (!main) return;
  // On the map the mouse mode belongs to the map alone, so the video and playback windows keep
  // theirs.
  if (m_nMode == kEMap || g_nCurPage == 5) {
    if (main->m_pMapManagerDlg) main->m_pMapManagerDlg->m_pMapDlg->SetOperateMode(mode);
    return;
  }
  main->SetZoomModeAll(mode);
  if (main->m_pSearchRecDlg) main->m_pSearchRecDlg->SetMouseMode(mode);
}

void CVideoToolbarDlg::OnBtnTalk() {
  // Talk and broadcast exclude each other, so the press ends in a message while a broadcast runs.
  if (m_bBroadcast) return ShowMsg(1079);
  CLumoraDlg* main = Main();
  CVideoManagerDlg* mainMgr = CVideoManagerDlg::MainManager();
  // A talk that is on in the main manager goes straight to its OnSpeak. It must be handled before
  // the busy check, which would otherwise see that talk and could refuse the press.
  if (mainMgr && mainMgr->m_bTalkOn) {
    mainMgr->OnSpeak();
    return;
  }
  if (!main) return;
  main->CloseAllSound();
  if (main->CheckTalkBusy() == -1) return ShowMsg(443);
  if (CVideoManagerDlg* m = FocusedManager()) m->OnSpeak();
}

void CVideoToolbarDlg::OnBtnSound() {
  if (m_bBroadcast) return ShowMsg(1079);
  CLumoraDlg* main = Main();
  if (!main) return;
  if (main->CheckTalkBusy() == -1) return ShowMsg(443);
  // The one button both closes and opens: only when CloseAllSound returns -1 is a sound opened in
  // the focused manager. Any other result ends the press there.
  if (main->CloseAllSound() == -1)
    if (CVideoManagerDlg* m = FocusedManager()) m->OnOpenSound();
}

void CVideoToolbarDlg::OnBtnBroadcast() {
  CLumoraDlg* main = Main();
  if (!main) return;
  CVideoWnd* alarmWnd = main->m_pAlmActDlg ? main->m_pAlmActDlg->m_pVideoWnd : nullptr;
  CVideoManagerDlg* mainMgr = CVideoManagerDlg::MainManager();
  // Talk or sound that is on, in the video managers or in the alarm window, blocks the broadcast.
  // The alarm window keeps its own flags, so it is asked separately.
  if (main->CheckTalkBusy() == -1 || (alarmWnd && alarmWnd->m_bTalkOn)) return ShowMsg(443);
  if ((mainMgr && mainMgr->m_bSoundOn) || (alarmWnd && alarmWnd->m_bSoundOn)) return ShowMsg(1088);
  const BroadcastSettings& settings = Broadcast();
  // Codec 0 is opened with 8000 samples a second and a last argument of 1; any other codec with
  // 16000 and 2.
  const bool g711 = settings.nAudioCodec == 0;
  if (settings.lstDev.empty()) return ShowMsg(1081);
  // Must come before StartBroadcast, so that a press during a broadcast ends it and does not open
  // it a second time.
  if (m_bBroadcast) return StopBroadcast();
  // The microphone opens and the voice goes out only on the press that starts the broadcast.
  const bool voiceless = g_pMirtelCtrl && g_pMirtelCtrl->StartBroadcast(settings.nAudioCodec, g711 ? 8000 : 16000, 16,
                                                                        g711 ? 1 : 2) == MIRTEL_E_NO_VOICE;
  {
    // Held for the whole search, because d refers to entries inside the shared list. The block
    // ends before the buttons and messages are touched, so the lock is not kept through them.
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (const BroadcastDev& b : settings.lstDev) {
      for (DevInfo& d : g_lstDevInfo) {
        // A device must match by both id and name, so a renamed one is passed over. The break
        // after the match means that only the first such entry is used, and if it is offline no
        // other is tried.
        if (b.DevId != d.DevId || b.DevName != d.DevName) continue;
        if (d.Online && d.pMirtelCtrl) {
          d.pMirtelCtrl->AddBroadcastDevice(d.MirtelId);
          d.AudioTalkState = 1;
        }
        break;
      }
    }
  }
  m_bBroadcast = 1;
  if (CVideoToolbarDlg* t = MainToolbar()) t->m_btnBroadcast->LoadImageRes(968, "PNG");
  // The devices were told; the operator learns they hear nothing.
  if (voiceless) ShowMsg(9870);
}

// Undoes the start. Online is not tested here, so a device that dropped out during the broadcast
// still gets its talk state cleared. The device flags are reset first, then the shared control
// stops, and last the button gets back its creation face, 967.
void CVideoToolbarDlg::StopBroadcast() {
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (const BroadcastDev& b : Broadcast().lstDev) {
      for (DevInfo& d : g_lstDevInfo) {
        if (b.DevId != d.DevId || b.DevName != d.DevName) continue;
        if (d.pMirtelCtrl) {
          if (d.pRtspEvent1) d.pRtspEvent1->SetSpeakFlag(0);
          if (d.pRtspEvent2) d.pRtspEvent2->SetSpeakFlag(0);
          d.AudioTalkState = 0;
        }
        break;
      }
    }
  }
  if (g_pMirtelCtrl) g_pMirtelCtrl->StopBroadcast();
  m_bBroadcast = 0;
  if (CVideoToolbarDlg* t = MainToolbar()) t->m_btnBroadcast->LoadImageRes(967, "PNG");
}

// Stops nothing itself: if any window is open, it puts the question to the operator and leaves the
// work to StopAllWatchConfirmed.
void CVideoToolbarDlg::OnBtnStopAll() {
  CLumoraDlg* main = Main();
  // Platform video counts only for the main manager; on the extra screens only m_bWatching does.
  bool open = AnyWatching(CVideoManagerDlg::MainManager(), true);
  if (main)
    for (const ExtScreenInfo& ext : main->m_lstExtScreen) open = open || AnyWatching(ext.pVideoMgr, false);
  if (!open || !main || !main->m_pResMsgDlg) return;
  // The action looks the toolbar up when it runs and does not capture this, so a toolbar that has
  // gone by then is not touched. It must be set before the message is shown.
  CResMsgDlg::SetStopAllAction([] {
    if (CVideoToolbarDlg* t = MainToolbar()) t->StopAllWatchConfirmed();
  });
  main->m_pResMsgDlg->ShowMessage(LoadString(319), CResMsgDlg::kTypeStopAll, 0);
}

// Each manager saves its status after its windows are emptied, so the saved state holds the stop
// and not the old pictures. SaveRecoverInfo comes last, when all managers are done.
void CVideoToolbarDlg::StopAllWatchConfirmed() {
  CLumoraDlg* main = Main();
  if (CVideoManagerDlg* m = CVideoManagerDlg::MainManager()) {
    m->RemoveAllWatch();
    m->SaveWatchStatus();
  }
  if (main) {
    for (const ExtScreenInfo& ext : main->m_lstExtScreen) {
      if (!ext.pVideoMgr) continue;
      ext.pVideoMgr->RemoveAllWatch();
      ext.pVideoMgr->SaveWatchStatus();
    }
  }
  SaveRecoverInfo();
  // The same faces these two buttons get at creation, as no sound or talk is left.
  m_btnSound->LoadImageRes(176, "PNG");
  m_btnTalk->LoadImageRes(177, "PNG");
}

void CVideoToolbarDlg::OnBtnFillMode() {
  CLumoraDlg* main = Main();
  // Switched first, since every call below reads the new value. From 0 it becomes 1 and the face
  // 233.
  g_nFullDisp = !g_nFullDisp;
  if (main) {
    main->UpdateFullDisplayAll();
    if (main->m_pSearchRecDlg) main->m_pSearchRecDlg->SetPlayersFullDisp(g_nFullDisp);
  }
  const int face = g_nFullDisp ? 233 : 232;
  // The press may come from a toolbar on another page, so the live toolbar's button and this one
  // are both brought into line.
  if (CVideoToolbarDlg* t = MainToolbar()) t->m_btnFullDisp->LoadImageRes(face, "PNG");
  m_btnFullDisp->LoadImageRes(face, "PNG");
  if (main && g_nCurPage == 1 && main->m_pSearchRecDlg) main->m_pSearchRecDlg->SetFullDisp(g_nFullDisp);
}

// The target depends on the toolbar first and the page second. A TV wall toolbar works only while
// that manager's m_bExtScreen is set; the live toolbar serves the focused video manager on page 0
// and the TV wall on page 4.
void CVideoToolbarDlg::OnBtnTour() {
  CLumoraDlg* main = Main();
  if (m_nMode == kTVWall) {
    if (main && main->m_pTVWallManager && main->m_pTVWallManager->m_bExtScreen) main->m_pTVWallManager->OnPatrol();
    return;
  }
  if (m_nMode != kLive) return;
  if (g_nCurPage == 0) {
    if (CVideoManagerDlg* m = FocusedManager()) m->OnPatrol();
  } else if (g_nCurPage == 4 && main && main->m_pTVWallManager) {
    main->m_pTVWallManager->OnPatrol();
  }
}

void CVideoToolbarDlg::OnBtnDefaultRec() {
  // Without the record right the operator gets a message and nothing changes.
  if (g_nRightRecord == 0) return ShowMsg(285);
  WriteLog(6, "CVideoToolbarDlg::OnBnClickedBtnDefaultRec(): Begin...");
  if (CLumoraDlg* main = Main()) main->OnDefaultRec();
  WriteLog(6, "CVideoToolbarDlg::OnBnClickedBtnDefaultRec(): End.");
}

void CVideoToolbarDlg::OnBtnAlarmLink() {
  CLumoraDlg* main = Main();
  if (!main || !main->m_pAlarmListDlg) return;
  // The face follows the state that SwitchAlarmLinkage returns: 229 for true, 230 for false.
  m_btnAlarmLink->LoadImageRes(main->m_pAlarmListDlg->SwitchAlarmLinkage() ? 229 : 230, "PNG");
}

void CVideoToolbarDlg::ResetAlarmLinkButton() { m_btnAlarmLink->LoadImageRes(230, "PNG"); }

// Button() is used without a null check, so each number listed here must have been made in
// OnInitDialog. The lock button 1288 is left out on purpose of the lock: disabled, it could not be
// pressed to unlock.
void CVideoToolbarDlg::SetLiveButtonsEnabled(bool enabled) {
  for (int id : kLayoutIds) Button(id)->setEnabled(enabled);
  for (int id : kMouseIds) Button(id)->setEnabled(enabled);
  for (int id : {1017, 1018, 1019, 1020, 1021, 1022, 1281, 1283, 1284, 1286, 1289, 1374})
    Button(id)->setEnabled(enabled);
  // Broadcast and talk stay disabled for these login types even when all else is enabled.
  if (g_nLoginType != 0) {
    Button(1374)->setEnabled(false);
    Button(1021)->setEnabled(false);
  }
}

void CVideoToolbarDlg::OnBtnLock() {
  CLumoraDlg* main = Main();
  const bool locking = !m_bLocked;
  // Unlocking goes on only if UnlockScreen() agrees; otherwise everything stays locked and
  // m_bLocked keeps its value. Locking asks nothing.
  if (!locking && !LiveHost()->UnlockScreen()) return;
  const bool enable = !locking;
  if (main) {
    // Any of these may be null if its dialog does not exist, hence the test in the loop.
    QWidget* panels[] = {main->m_pVideoManagerDlg, main->m_pPageDlg,       main->m_pDeviceListDlg,
                         main->m_pPTZDlg,          main->m_pTVWallManager, main->m_pSearchRecDlg,
                         main->m_pSearchAlarmDlg,  main->m_pCfgManagerDlg, main->m_pMapManagerDlg};
    for (QWidget* p : panels)
      if (p) p->setEnabled(enable);
    for (const ExtScreenInfo& ext : main->m_lstExtScreen)
      if (ext.pVideoMgr) ext.pVideoMgr->setEnabled(enable);
    for (int id : {1061, 1484, 1253, 1254, 1064})
      if (QWidget* b = kavo::GetDlgItem(main, id)) b->setEnabled(enable);
  }
  SetLiveButtonsEnabled(enable);
  m_btnLock->LoadImageRes(locking ? 279 : 280, "PNG");
  m_bLocked = locking ? 1 : 0;
}

// Sets the row for the current page. For the TV wall all live buttons go and only 1284 and 1285
// remain. Otherwise the mouse buttons always show, while the layout and live buttons show only on
// page 0 and only if bHideLive is not set.
void CVideoToolbarDlg::SetPlaybackMode(BOOL bTVWallSet, BOOL bHideLive) {
  const std::initializer_list<int> everyLive = {1017, 1018, 1019, 1020, 1021, 1022, 1374, 1281,
                                                1282, 1283, 1284, 1286, 1288, 1289, 1384, 1385};
  if (bTVWallSet) {
    for (int id : kLayoutIds) Button(id)->hide();
    Show(everyLive, false);
    Show({1352, 1353, 1354, 1355}, false);
    // Has to follow the hiding above, because 1284 is in that list as well.
    Show({1284, 1285}, true);
    MoveX(1284, 200);
  } else {
    Show({1285}, false);
    Show({1352, 1353, 1354, 1355}, true);
    const bool live = g_nCurPage == 0 && !bHideLive;
    for (int id : kLayoutIds) Button(id)->setVisible(live);
    Show(everyLive, live);
    if (live) {
      if (g_nLoginType != 0) {
        Show({1018, 1021, 1374}, false);
        // Talk is hidden here, so one place fewer is used than at creation: 1020 stands at 233 and
        // 1289 ends at 530, not 563.
        CloudRow({1020, 1022, 1286, 1284, 1282, 1283, 1288, 1019, 1281, 1289}, 0);
      } else {
        // Takes 1284 back to its creation position, since the TV wall branch moves it to 200.
        MoveX(1284, 431);
      }
    }
  }
  m_btnPatrol->LoadImageRes(240, "PNG");
  hide();
  show();
}

void CVideoToolbarDlg::ShowPlaybackLayoutBtns(BOOL bShow) {
  Show({1380, 1381, 1382, 1017, 1383}, bShow);
  // While the playback buttons show, 1283 and the separator 1385 move left beside them. The other
  // values, 497 and 663, are their creation positions.
  MoveX(1283, bShow ? 233 : 497);
  MoveX(1385, bShow ? 299 : 663);
  Show({1384, 1385}, true);
}

void CVideoToolbarDlg::ResizeWindow(BOOL bMax) {
  // On a screen 1920 wide, a maximized toolbar ends at 1912 and is 1902 wide; otherwise it is 1006
  // wide.
  const int right = bMax ? g_nScreenWidth - 8 : 1016;
  // The top scales with the window height in whole numbers: 768 gives 51, and 1080 gives 73 - 1 =
  // 72.
  setGeometry(10, g_nMainWndHeight * 52 / 768 - 1, right - 10, 40);
  if (bMax && g_nScreenWidth >= 1152) m_pClock->start();
  // The timer also decides whether paintEvent draws the clock, so stopping it removes the clock at
  // the update below.
  if (!bMax) m_pClock->stop();
  update();
}

bool CVideoToolbarDlg::ClockRunning() const { return m_pClock->isActive(); }

QString CVideoToolbarDlg::ClockText() const { return QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss"); }

void CVideoToolbarDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Static, so the file is read once, at the first paint, and shared by all toolbars. If it could
  // not be loaded, the plain colour is used from then on.
  static const QImage background = kavo::ui::LoadImageFile(GetProgramPath() + "Images/VideoTablebk.png");
  if (!background.isNull()) p.drawImage(rect(), background);
  else p.fillRect(rect(), QColor(0xF6, 0xF4, 0xF5));
  if (!m_pClock->isActive()) return;
  const QString text = ClockText();
  const QFontMetrics fm(font());
  // The toolbar may reach beyond its parent's right edge, so the clock is placed by the part that
  // can be seen.
  const int cw = parentWidget() ? std::min(width(), parentWidget()->width() - x()) : width();
  // The box ends 10 pixels before that edge and starts 35 pixels plus the text width before it,
  // which leaves about 25 pixels of room around the centred text.
  const QRect r(QPoint(cw - fm.horizontalAdvance(text) - 35, 10), QPoint(cw - 10, 10 + fm.height()));
  // COLORREF 0xE6E6E6 / 0xF5F4F6 (blue, green, red from the top byte down).
  p.fillRect(r, m_bPageStyle ? QColor(0xE6, 0xE6, 0xE6) : QColor(0xF6, 0xF4, 0xF5));
  p.setPen(Qt::black);
  p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text);
}

bool CVideoToolbarDlg::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(e)->key();
      // Reported as handled, so these keys do not travel on to the parent window.
      if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) return true;
      break;
    }
    case QEvent::Enter:
      m_bTracking = 1;
      LiveHost()->FocusMainWindow();
      break;
    case QEvent::Leave: m_bTracking = 0; break;
    case QEvent::MouseButtonRelease:
      // A mouse button let go over the toolbar also ends a PTZ move, which would otherwise go on
      // if the release never reached the panel.
      if (CLumoraDlg* main = Main(); main && main->m_pPTZDlg) main->m_pPTZDlg->StopPTZMove();
      break;
    default: break;
  }
  return QWidget::event(e);
}

bool CVideoToolbarDlg::eventFilter(QObject* watched, QEvent* e) {
  // Does for the buttons what event() does for the bare toolbar. The event is not consumed, so the
  // button still gets its click.
  if (e->type() == QEvent::MouseButtonRelease)
    if (CLumoraDlg* main = Main(); main && main->m_pPTZDlg) main->m_pPTZDlg->StopPTZMove();
  return QWidget::eventFilter(watched, e);
}

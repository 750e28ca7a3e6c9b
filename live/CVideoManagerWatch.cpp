// What the grid's windows show: opening a device or a platform stream in a
// window, stopping one or all, the stream rules of the layouts, maximise
// and restore, and the open windows saved to Config/Recover.xml.
#include <cstring>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/RecoverFile.h"
#include "core/Settings.h"
#include "live/CVideoManagerDlg.h"
#include "live/CVideoWnd.h"
#include "live/CVideoWndCoord.h"
#include "live/ILiveHost.h"
#include "sys/TextCodec.h"

namespace {

// Both the name and the id must match exactly, so two devices that share a name but differ in id
// count as different.
bool SameDevice(const DevInfo& a, const DevInfo& b) {
  return std::strcmp(a.DevName, b.DevName) == 0 && std::strcmp(a.DevId, b.DevId) == 0;
}

// Comparing four characters takes in the terminator, so "cif" matches while a longer string such
// as "cif2" does not.
bool OnSubStream(const CVideoWnd* w) { return std::strncmp(w->m_DevInfo.Resolution, "cif", 4) == 0; }

}  // namespace

// The list in memory has to be rebuilt from the windows first; saving before that would store the
// state from before the change.
void CVideoManagerDlg::WriteRecover() {
  SaveWatchStatus();
  SaveRecoverInfo();
}

// Searches from the given window to the end of the layout, then wraps to the windows before it.
// With 9 windows and from = 5 the order is 5 to 8, then 0 to 4; -1 means that all of them are
// busy.
int CVideoManagerDlg::FindFreeWnd(int from) const {
  for (int i = from; i < m_nWndCount && i < kWndCount; ++i)
    if (!m_pVideoWnd[i]->IsBusy()) return i;
  for (int i = 0; i < from && i < kWndCount; ++i)
    if (!m_pVideoWnd[i]->IsBusy()) return i;
  return -1;
}

// Talk, sound and manual recording of a window are ended before its stream
// changes; a platform stream only has its sound closed.
void CVideoManagerDlg::Silence(CVideoWnd* w, bool platformSoundOnly) {
  ILiveHost* host = LiveHost();
  // SwitchSpeak is the same call that starts talking, so the flag has to be tested first or a
  // silent window would begin to talk.
  if (!platformSoundOnly && w->m_bTalkOn) {
    w->SwitchSpeak();
    m_bTalkOn = 0;
    host->SetToolbarFace(ToolbarButton::Talk, 177, 0);
  }
  if (w->m_bSoundOn || w->m_bVssSound) {
    w->OpenSound();
    m_bSoundOn = 0;
    host->SetToolbarFace(ToolbarButton::Sound, 176, 0);
  }
  if (!platformSoundOnly && w->m_bManualRecord) {
    w->StopManualRec();
    host->SetToolbarFace(ToolbarButton::Record, 276, 311);
  }
}

void CVideoManagerDlg::ShowSelFaces() {
  CVideoWnd* w = Wnd(m_nSelWnd);
  if (!w) return;
  ILiveHost* host = LiveHost();
  host->SetToolbarFace(ToolbarButton::Talk, w->m_bTalkOn ? 211 : 177, 0);
  host->SetToolbarFace(ToolbarButton::Record, w->m_bManualRecord ? 275 : 276, w->m_bManualRecord ? 333 : 311);
  host->SetToolbarFace(ToolbarButton::Tour, m_PatrolState[m_nSelWnd].bActive ? 238 : 240, 0);
}

// Returns -100 for a bad index or a null record, otherwise the result of CVideoWnd::AddWatch. The
// target window may change on the way, and it ends up as the selected one before the stream is
// opened, even if the opening then fails.
int CVideoManagerDlg::AddWatch(int index, DevInfo* pDev, int bSave, int bFindFree, int bKeep, int /*reserved*/,
                               int bRangeCheck, int bStreamRule) {
  // Indexes come from files and other screens: never past the 64 windows.
  if (index < 0 || index >= kWndCount || !pDev) return -100;
  // Callers that ask for the range check are held to the current layout: with 4 windows, index 3
  // passes and index 4 is refused.
  if (bRangeCheck && index > m_nWndCount - 1) return -100;
  ILiveHost* host = LiveHost();
  const int n = m_nWndCount;
  // In these small layouts the first window already showing the device is cleared. With automatic
  // switching on, the suffix is also emptied, which CVideoWnd::AddWatch reads as the main stream.
  // The change is made in the caller's own record.
  if (bStreamRule && !pDev->nPltDev && (n == 1 || n == 4 || n == 6 || n == 8)) {
    for (CVideoWnd* w : m_pVideoWnd)
      if (w->m_bWatching && IsSameDevice(w->m_DevInfo, *pDev)) {
        w->ClearWatchInfo();
        break;
      }
    if (g_nAutoSwitchStream) pDev->Resolution[0] = '\0';
  }
  // A busy selected window is spared if another is free: with 4 windows, 1 selected and busy and 2
  // free, the device opens in 2. When none is free the index stays and the busy window is reused.
  if (bFindFree && n != 1 && index == m_nSelWnd && m_pVideoWnd[index]->IsBusy()) {
    int free = FindFreeWnd(m_nSelWnd);
    if (free >= 0) index = free;
  }
  if (m_bSoundOn) OnOpenSound();
  CVideoWnd* target = m_pVideoWnd[index];
  target->StopManualRec();
  for (int j = 0; j < kWndCount; ++j) {
    CVideoWnd* w = m_pVideoWnd[j];
    if (!w->m_bWatching || !SameDevice(w->m_DevInfo, *pDev)) continue;
    // A manual recording of this device in another window is ended, and the scan stops there, so
    // that window keeps its picture. Without such a recording, bFindFree closes the windows that
    // show the device, which moves it to the target instead of showing it twice.
    if (w->m_bManualRecord && j != index) {
      w->StopManualRec();
      break;
    }
    if (bFindFree) w->StopWatch(1);
  }
  host->SetToolbarFace(ToolbarButton::Record, 276, 311);
  if (m_PatrolState[index].bActive) {
    StopPatrol(index);
    host->SetToolbarFace(ToolbarButton::Tour, 240, 0);
  }
  if (CVideoWnd* old = Wnd(m_nSelWnd)) old->DrawFocusBorder(0);
  target->DrawFocusBorder(1);
  m_nSelWnd = index;
  SetActive();
  if (m_bTalkOn) OnSpeak();
  const int ret = target->AddWatch(pDev, bKeep);
  // Saving rebuilds this monitor's entries from the windows open at this moment, so it is done
  // only after a successful opening and only when the caller wants it.
  if (ret == 0 && bSave) WriteRecover();
  return ret;
}

// Returns 0 when the arguments are bad or the stream is already on show, and otherwise what the
// window returns. That value is 1 even if no player could be made, so it tells that the request
// was passed on, not that a picture is there.
int CVideoManagerDlg::AddVssWatch(int index, const _VSS_DEV_INFO* pEntry, int nStreamType, int nContext,
                                  const _VIDEO_PARAM* pVideo, const _AUDIO_PARAM* pAudio) {
  if (index < 0 || index >= kWndCount || !pEntry) return 0;
  for (int i = 0; i < m_nWndCount && i < kWndCount; ++i) {
    const CVideoWnd* w = m_pVideoWnd[i];
    // Context, MAC and IP must all agree for a stream to count as already open; the same device
    // with another context gets a window of its own. The comparisons are bounded by the field
    // sizes.
    if (w->m_bVssOpen && w->m_nVssContext == nContext &&
        std::strncmp(w->m_VssDevInfo.item.szMac, pEntry->item.szMac, sizeof pEntry->item.szMac) == 0 &&
        std::strncmp(w->m_VssDevInfo.item.szIP, pEntry->item.szIP, sizeof pEntry->item.szIP) == 0)
      return 0;
  }
  if (m_nWndCount != 1 && index == m_nSelWnd && m_pVideoWnd[index]->IsBusy()) {
    int free = FindFreeWnd(m_nSelWnd);
    if (free >= 0) index = free;
  }
  if (m_bSoundOn) OnOpenSound();
  CVideoWnd* target = m_pVideoWnd[index];
  if (m_nWndCount == 1) target->StopVssWatch();
  target->StopManualRec();
  StopPatrol(index);
  if (CVideoWnd* old = Wnd(m_nSelWnd)) old->DrawFocusBorder(0);
  target->DrawFocusBorder(1);
  m_nSelWnd = index;
  SetActive();
  return target->AddVssWatch(pEntry, nStreamType, nContext, pVideo, pAudio);
}

// Opens in exactly the given window: there is no search for a free one, no check for a duplicate,
// and the selection and focus border stay where they are.
int CVideoManagerDlg::AddVssWatchAt(int index, const _VSS_DEV_INFO* pEntry, int nStreamType, int nContext,
                                    const _VIDEO_PARAM* pVideo, const _AUDIO_PARAM* pAudio) {
  CVideoWnd* target = Wnd(index);
  if (!target) return 0;
  target->StopVssWatch();
  if (target->m_bWatching) target->StopWatch(1);
  target->StopManualRec();
  return target->AddVssWatch(pEntry, nStreamType, nContext, pVideo, pAudio);
}

// Returns -1 when the window was not watching a device, even if a platform stream was closed here.
// The saved list is rewritten only for a device, since platform streams are not part of it.
int CVideoManagerDlg::OnStopWatch() {
  CVideoWnd* w = Wnd(m_nSelWnd);
  if (!w) return -1;
  ILiveHost* host = LiveHost();
  if (m_bTalkOn) OnSpeak();
  if (m_bSoundOn) OnOpenSound();
  if (m_PatrolState[m_nSelWnd].bActive) {
    StopPatrol(m_nSelWnd);
    host->SetToolbarFace(ToolbarButton::Tour, 240, 0);
  }
  if (w->m_bManualRecord) {
    w->StopManualRec();
    host->SetToolbarFace(ToolbarButton::Record, 276, 311);
  }
  // A window may hold either kind of stream, so both stops are called; each returns at once when
  // its kind is not open.
  w->StopVssWatch();
  const int ret = w->StopWatch(1);
  if (ret == 0) WriteRecover();
  return ret;
}

int CVideoManagerDlg::StopWatch(int index, int bFlag) {
  CVideoWnd* w = Wnd(index);
  if (!w) return -1;
  const int ret = w->StopWatch(bFlag);
  if (ret == 0) WriteRecover();
  return ret;
}

// Works on all 64 windows, including those outside the present layout. It calls the windows' own
// StopWatch and not the manager's, so the saved list is left as it was and RecoverWatchStatus can
// still reopen the windows.
int CVideoManagerDlg::RemoveAllWatch() {
  WriteLog(6, "CVideoManagerDlg: Begin remove all watch.");
  ILiveHost* host = LiveHost();
  if (m_bTalkOn) {
    for (CVideoWnd* w : m_pVideoWnd)
      if (w->m_bTalkOn) {
        WriteLog(6, "RemoveAllWatch(): Stop the speak, DevName=%s", w->m_DevInfo.DevName);
        w->SwitchSpeak();
        break;
      }
    m_bTalkOn = 0;
    host->SetToolbarFace(ToolbarButton::Talk, 177, 0);
  }
  if (m_bSoundOn) {
    for (CVideoWnd* w : m_pVideoWnd)
      if (w->m_bSoundOn || w->m_bVssSound) {
        WriteLog(6, "RemoveAllWatch(): Close the sound, DevName=%s", w->m_DevInfo.DevName);
        w->OpenSound();
        break;
      }
    m_bSoundOn = 0;
    host->SetToolbarFace(ToolbarButton::Sound, 176, 0);
  }
  // Every window gets its release call before the first full stop. This pass leaves the windows'
  // state untouched, so the loop below still finds them watching and can finish the work.
  for (CVideoWnd* w : m_pVideoWnd) w->ReleaseWithoutWait();
  for (int i = 0; i < kWndCount; ++i) {
    if (m_PatrolState[i].bActive) StopPatrol(i);
    m_pVideoWnd[i]->StopWatch(1);
    m_pVideoWnd[i]->StopVssWatch();
  }
  host->SetToolbarFace(ToolbarButton::Tour, 240, 0);
  host->SetToolbarFace(ToolbarButton::Record, 276, 311);
  WriteLog(6, "CVideoManagerDlg: End remove all watch.");
  return 0;
}

int CVideoManagerDlg::SwitchCifD1() {
  WriteLog(6, "CVideoManagerDlg: Begin switch stream.");
  CVideoWnd* w = Wnd(m_nSelWnd);
  ILiveHost* host = LiveHost();
  if (w->m_bTalkOn) {
    WriteLog(6, "SwitchCifD1(): Stop the speak, DevName=%s", w->m_DevInfo.DevName);
    w->SwitchSpeak();
    m_bTalkOn = 0;
    host->SetToolbarFace(ToolbarButton::Talk, 177, 0);
  }
  if (w->m_bSoundOn || w->m_bVssSound) {
    WriteLog(6, "SwitchCifD1(): Close the sound, DevName=%s", w->m_DevInfo.DevName);
    w->OpenSound();
    m_bSoundOn = 0;
    host->SetToolbarFace(ToolbarButton::Sound, 176, 0);
  }
  if (w->m_bManualRecord) {
    WriteLog(6, "SwitchCifD1(): Stop the manual record, DevName=%s", w->m_DevInfo.DevName);
    w->StopManualRec();
    host->SetToolbarFace(ToolbarButton::Record, 276, 311);
  }
  // Gives 1 for a platform stream, 0 for a device and -1 when the window refuses; talk, sound and
  // manual recording have already ended by then.
  const int ret = w->SwitchCifD1();
  WriteLog(6, "CVideoManagerDlg: End switch stream. ret=%d", ret);
  return ret;
}

// ------------------------------------------------------------------ stream rules

void CVideoManagerDlg::SwitchStreamByDispMode(int count, int bMain) {
  if (!g_nAutoSwitchStream) return;
  for (int i = 0; i < count && i < kWndCount; ++i) {
    CVideoWnd* w = m_pVideoWnd[i];
    if (bMain) {
      // m_bAutoSwitch is cleared when a stream is switched by hand, so the layout rule leaves that
      // choice alone. Records with nPltDev set are not raised to the main stream.
      if (w->m_bWatching && OnSubStream(w) && w->m_bAutoSwitch && !w->m_DevInfo.nPltDev) {
        Silence(w, false);
        w->AutoSwitchMainStream();
      } else if (w->m_bVssOpen && w->m_nVssStreamType == 0) {
        Silence(w, true);
        w->SwitchVssMainStream();
      }
    } else {
      if (w->m_bWatching && !OnSubStream(w) && w->m_bAutoSwitch) {
        Silence(w, false);
        w->AutoSwitchCIF();
      } else if (w->m_bVssOpen && w->m_nVssStreamType == 1) {
        Silence(w, true);
        w->SwitchVssSubStream();
        // SwitchVssStream ends by writing 0 to this flag for a sub stream, so the assignment has
        // to follow the call.
        w->m_bSwitchToMain = 1;
      }
    }
  }
}

// Uses the Ex switch, which marks the window so that RestoreStreamRule can take it back later.
// Unlike the layout rule it does not look at m_bAutoSwitch, and for a platform item it goes by the
// item's default stream, not the open one.
void CVideoManagerDlg::SingleWindowStreamRule() {
  CVideoWnd* w = Wnd(m_nSelWnd);
  if (!w || !g_nAutoSwitchStream) return;
  if (w->m_bWatching && OnSubStream(w) && !w->m_DevInfo.nPltDev) {
    Silence(w, false);
    w->AutoSwitchMainStreamEx();
  } else if (w->m_bVssOpen && w->m_VssDevInfo.item.nDefStream == 0) {
    Silence(w, true);
    w->SwitchVssMainStream();
  }
}

void CVideoManagerDlg::MaximizeStreamRule(int shownBefore) {
  CVideoWnd* w = Wnd(m_nSelWnd);
  // Only layouts of more than 8 windows count: maximising out of 9 raises the stream, out of 8 it
  // does not.
  if (!w || !g_nAutoSwitchStream || shownBefore <= 8) return;
  if (w->m_bWatching && OnSubStream(w) && !w->m_DevInfo.nPltDev) {
    Silence(w, false);
    w->AutoSwitchMainStreamEx();
  } else if (w->m_bVssOpen && w->m_nVssStreamType == 0) {
    w->SwitchVssMainStream();
    // The switch has deleted the old player, so the external screen is set again afterwards.
    if (m_bPopup) LiveHost()->SetVssToExtScreen(1);
  }
}

void CVideoManagerDlg::RestoreStreamRule() {
  CVideoWnd* w = Wnd(m_nSelWnd);
  // Acts only on a window marked by an earlier switch. The setting g_nAutoSwitchStream is not
  // asked, so a stream raised while it was on still goes back after it is turned off.
  if (!w || !w->m_bSwitchToMain) return;
  if (w->m_bWatching) {
    Silence(w, false);
    w->OnRecoverSubStream();
  } else if (w->m_bVssOpen) {
    w->SwitchVssSubStream();
    if (m_bPopup) LiveHost()->SetVssToExtScreen(1);
  }
}

// ------------------------------------------------------------------ saved windows

int CVideoManagerDlg::SaveWatchStatus() {
  // Only this monitor's entries are dropped; those of other monitors stay in the shared list.
  // Without this step each save would add duplicates.
  g_lstRecoverInfo.remove_if([this](const RecoverInfo& r) { return r.MonitorNum == m_nMonitorNum; });
  for (int i = 0; i < m_nDispMode && i < kWndCount; ++i) {
    const CVideoWnd* w = m_pVideoWnd[i];
    // Platform streams do not set m_bWatching and are passed over. A window still waiting for its
    // camera does set it and is saved.
    if (!w->m_bWatching) continue;
    RecoverInfo r;
    std::memset(&r, 0, sizeof r);
    kavo::CopyField(r.DevId, w->m_DevInfo.DevId);
    kavo::CopyField(r.DevName, w->m_DevInfo.DevName);
    r.WndNo = i;
    r.MonitorNum = m_nMonitorNum;
    r.DispMode = m_nDispMode;
    g_lstRecoverInfo.push_back(r);
  }
  return 0;
}

int CVideoManagerDlg::RecoverWatchStatus() {
  WriteLog(6, "CVideoManagerDlg: Recover recently surveillance status.");
  // The default layout holds only if no saved window can be used; otherwise the layout of the last
  // usable entry wins.
  int mode = g_nDefDisplayMode;
  // The list may change while windows open: walk a copy.
  const std::list<RecoverInfo> saved = g_lstRecoverInfo;
  for (const RecoverInfo& r : saved) {
    if (r.MonitorNum != m_nMonitorNum) continue;
    // The file is input: a layout outside the twelve or a window outside it is skipped.
    if (!CVideoWndCoord::IsDisplayMode(r.DispMode) || r.WndNo < 0 || r.WndNo >= r.DispMode) {
      WriteLog(3, "CVideoManagerDlg: saved window skipped, WndNo=%d, DispMode=%d", r.WndNo, r.DispMode);
      continue;
    }
    DevInfo* dev = nullptr;
    for (DevInfo& d : g_lstDevInfo)
      if (std::strncmp(d.DevId, r.DevId, sizeof r.DevId) == 0 &&
          std::strncmp(d.DevName, r.DevName, sizeof r.DevName) == 0) {
        dev = &d;
        break;
      }
    // A device that has since been removed from the list is passed over, and its layout does not
    // count either.
    if (!dev) continue;
    // The count must be set before AddWatch, whose range check and stream rule read it: window 8
    // of a 9-window layout would be refused while the count was still 4.
    m_nWndCount = r.DispMode;
    mode = r.DispMode;
    if (dev->DevType == DEV_TYPE_IPC)
      kavo::CopyField(dev->Resolution, std::string(dev->DefRes, strnlen(dev->DefRes, sizeof dev->DefRes)));
    // Saving is off here: a save after the first window would drop the entries of those not yet
    // reopened. The stream rule is on, so it may empty the suffix just set.
    AddWatch(r.WndNo, dev, 0, 0, 0, 1, 0, 1);
  }
  SetDisplayMode(mode, 0, 0);
  return 0;
}

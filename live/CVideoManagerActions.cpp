// The operator's actions on the selected window: talk and sound (one of
// each per grid, never both on a local device), snapshots and manual
// recordings with their folders, PTZ texts and the display settings.
#include <cstring>
#include <ctime>

#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/SafePath.h"
#include "core/Settings.h"
#include "live/CVideoManagerDlg.h"
#include "live/CVideoWnd.h"
#include "live/ILiveHost.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CResMsgDlg.h"

namespace {

// The Storage page's folder, or the program folder followed by `fallback`,
// ending in '/'.
std::string BaseFolder(const char* fallback) {
  // A folder set by the operator is used as it stands. Only an empty setting falls back to the
  // program folder, so "Picture" and "Video" separate the two kinds of file just in that case.
  std::string folder = LiveHost()->StorageFolder();
  if (folder.empty()) folder = GetAppPath() + fallback;
  // back() needs a non-empty string. The fallback above ensures one, as the callers pass a
  // non-empty literal.
  if (folder.back() != '/') folder += '/';
  return folder;
}

// Reads a fixed-size record field that may fill its array without a terminating zero; strnlen
// stops at the array's end.
std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// Paths are put together in GBK, the encoding of the device names in them, and turned into UTF-8
// just for creating the directories.
void MakeFolder(const std::string& gbk) { CreateDirectoryTree(kavo::GbkToUtf8(gbk)); }

}  // namespace

// The window's device as the list has it now: its online state is copied in.
// False when the device is offline.
bool CVideoManagerDlg::LookupOnline(CVideoWnd* w) {
  // A device no longer in the list matches nothing, so the window keeps the online state it last
  // had and the result rests on that.
  for (const DevInfo& dev : g_lstDevInfo)
    if (std::strcmp(dev.DevId, w->m_DevInfo.DevId) == 0) {
      w->m_DevInfo.Online = dev.Online;
      break;
    }
  return w->m_DevInfo.Online != 0;
}

// Toggles talk on the selected window. It returns -1 without touching anything when no window is
// selected, the device is offline or another window of this grid is talking; otherwise it returns
// the result of SwitchSpeak.
int CVideoManagerDlg::OnSpeak() {
  CVideoWnd* w = Wnd(m_nSelWnd);
  if (!w) return -1;
  ILiveHost* host = LiveHost();
  if (!LookupOnline(w)) {
    WriteLog(6, "CVideoManagerDlg::OnSpeak: the DevName=%s  offline, speak refuse!", w->m_DevInfo.DevName);
    return -1;
  }
  // The selected window is left out of the check, so a second press on the talking window gets
  // through and ends its talk.
  for (CVideoWnd* other : m_pVideoWnd)
    if (other != w && other->m_bTalkOn) {
      WriteLog(6, "CVideoManagerDlg::OnSpeak: The speak windows is not the focus window");
      return -1;
    }
  // OpenSound is a toggle, so it is called only while the sound is on, and here it closes it. A
  // window with nPltDev set keeps its sound during talk.
  if (w->m_bSoundOn && !w->m_DevInfo.nPltDev) {
    w->OpenSound();
    m_bSoundOn = 0;
    host->SetToolbarFace(ToolbarButton::Sound, 176, 0);
  }
  const int ret = w->SwitchSpeak();
  // The grid's flag and the button face are read back from the window after the switch, so they
  // show the state it really reached even if the switch failed.
  m_bTalkOn = w->m_bTalkOn;
  host->SetToolbarFace(ToolbarButton::Talk, w->m_bTalkOn ? 211 : 177, 0);
  return ret;
}

// Ends the talk with this device from outside the button, whichever window is selected. The
// m_bTalkOn test matters because SwitchSpeak toggles: on a silent window it would start a talk.
// Returns -1 when no window talks to the device.
int CVideoManagerDlg::OnStopSpeak(const DevInfo& dev) {
  for (CVideoWnd* w : m_pVideoWnd) {
    if (!w->m_bTalkOn || !IsSameDevice(w->m_DevInfo, dev)) continue;
    WriteLog(6, "CVideoManagerDlg::OnStopSpeak(): DevName=%s", dev.DevName);
    w->SwitchSpeak();
    WriteLog(6, "CVideoManagerDlg::OnStopSpeak(): End.");
    m_bTalkOn = 0;
    LiveHost()->SetToolbarFace(ToolbarButton::Talk, 177, 0);
    return 0;
  }
  return -1;
}

int CVideoManagerDlg::SetSpeakStatus(const char* key, int nValue) {
  if (!key) return -1;
  for (CVideoWnd* w : m_pVideoWnd) {
    const DevInfo& d = w->m_DevInfo;
    // The key of an NVR channel is its IP address, a dash and its name; other devices go by name
    // alone. The tour keys in CVideoManagerPatrol.cpp use a colon instead, so the two are not
    // interchangeable.
    const std::string wndKey = d.DevType == DEV_TYPE_NVR ? Text(d.IPAddr, sizeof d.IPAddr) + "-" + d.DevName
                                                         : d.DevName;
    // A window without a device name is passed over, so an empty key cannot match an empty window.
    if (!d.DevName[0] || wndKey != key) continue;
    w->SetSpeakStatus(nValue);
    if (nValue) {
      m_bTalkOn = 1;
      LiveHost()->SetToolbarFace(ToolbarButton::Talk, 211, 0);
    } else if (m_bTalkOn) {
      m_bTalkOn = 0;
      LiveHost()->SetToolbarFace(ToolbarButton::Talk, 177, 0);
    }
    return 0;
  }
  return -1;
}

int CVideoManagerDlg::OnOpenSound() {
  CVideoWnd* w = Wnd(m_nSelWnd);
  if (!w) return 0;
  ILiveHost* host = LiveHost();
  // The online check applies to windows with a local watch. A window showing a platform item has
  // m_bWatching off and goes straight on.
  if (w->m_bWatching && !LookupOnline(w)) {
    WriteLog(6, "CVideoManagerDlg::OnSpeak: the DevName=%s  offline, open sound refuse!", w->m_DevInfo.DevName);
    return 0;
  }
  // Talk ends on whichever window has it, the selected one included, before the sound is switched.
  // OnSpeak refuses a second talk in the grid, so the first hit is enough.
  for (CVideoWnd* other : m_pVideoWnd)
    if (other->m_bTalkOn) {
      other->SwitchSpeak();
      m_bTalkOn = 0;
      host->SetToolbarFace(ToolbarButton::Talk, 177, 0);
      break;
    }
  const int ret = w->OpenSound();
  // One grid flag stands for both kinds of sound, local and platform, and is taken from the window
  // after the toggle.
  m_bSoundOn = (w->m_bSoundOn || w->m_bVssSound) ? 1 : 0;
  host->SetToolbarFace(ToolbarButton::Sound, m_bSoundOn ? 212 : 176, 0);
  return ret;
}

int CVideoManagerDlg::OnSnapShot() {
  CVideoWnd* w = Wnd(m_nSelWnd);
  if (!w) return -1;
  const DevInfo& d = w->m_DevInfo;
  std::string path = BaseFolder("Picture");
  if (d.DevType == DEV_TYPE_NVR) {
    // An NVR gets a folder of its own with one folder per channel below it, named by device id for
    // platform devices and by IP address otherwise. Each part goes through SafePathComponent
    // before it joins the path.
    path += SafePathComponent(d.nPltDev ? Text(d.DevId, sizeof d.DevId) : Text(d.IPAddr, sizeof d.IPAddr)) + "/";
    path += SafePathComponent(d.DevName) + "/";
    MakeFolder(path);
  } else {
    // A file prefix: the player names the file after it (and makes the folder).
    path += SafePathComponent(d.DevName);
  }
  const int ret = w->SnapShot(path.c_str());
  if (ret == 0) m_pMsgDlg->ShowMessage(LoadString(440) + kavo::FromGbk(path), CResMsgDlg::kTypeInfo, 0);
  else m_pMsgDlg->ShowMessage(LoadString(441), CResMsgDlg::kTypeInfo, 0);
  return ret;
}

int CVideoManagerDlg::OnManualRecord() {
  CVideoWnd* w = Wnd(m_nSelWnd);
  if (!w) return -1;
  ILiveHost* host = LiveHost();
  if (w->m_bManualRecord) {
    // Copied before the stop, so the message below does not depend on what StopManualRec leaves in
    // the field.
    const std::string path = w->m_szManualRecPath;
    w->StopManualRec();
    host->SetToolbarFace(ToolbarButton::Record, 276, 311);
    m_pMsgDlg->ShowMessage(LoadString(440) + kavo::FromGbk(path), CResMsgDlg::kTypeInfo, 0);
    return -1;
  }
  // A refused start has already told the operator why, so here only the button face is left to
  // change.
  if (StartManualRecording(w) > 0) host->SetToolbarFace(ToolbarButton::Record, 275, 333);
  return -1;
}

long CVideoManagerDlg::StartManualRecording(CVideoWnd* w) {
  if (!w) return -1;
  // The raw setting is checked, not the result of BaseFolder: an empty setting means the program
  // folder, which needs no mount check.
  const std::string chosen = LiveHost()->StorageFolder();
  // A folder of the operator's choosing whose disk is not mounted gets
  // nothing below its empty mount point: the start is refused and said.
  if (!chosen.empty() && !LiveHost()->StorageFolderPresent(chosen)) {
    WriteLog(3, "CVideoManagerDlg: the manual recording of %s is refused, %s is not there (its disk is not mounted)",
             w->m_DevInfo.DevName, chosen.c_str());
    m_pMsgDlg->ShowMessage(LoadString(10080).arg(kavo::FromGbk(chosen)), CResMsgDlg::kTypeInfo, 0);
    return -1;
  }
  const DevInfo& d = w->m_DevInfo;
  std::string path = BaseFolder("Video");
  if (d.DevType == DEV_TYPE_NVR) {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    // The recorder itself is the entry with channel 0 and the same DevId as the channel. Its name
    // becomes the outer folder, as in Video/Recorder/Gate/; if it is not in the list, that level
    // is left out.
    for (const DevInfo& nvr : g_lstDevInfo)
      if (nvr.DevType == DEV_TYPE_NVR && nvr.CurNVRChannel == 0 && std::strcmp(nvr.DevId, d.DevId) == 0) {
        path += SafePathComponent(nvr.DevName) + "/";
        break;
      }
  }
  path += SafePathComponent(d.DevName) + "/";
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char day[40];
  // tm counts years from 1900 and months from 0: tm_year 130, tm_mon 4 and tm_mday 7 give
  // "20300507/". The day is fixed at the start of the recording.
  std::snprintf(day, sizeof day, "%04d%02d%02d/", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  path += day;
  MakeFolder(path);
  return w->StartManualRec(path.c_str());
}

void CVideoManagerDlg::EndFailedManualRecords() {
  for (int i = 0; i < kWndCount; ++i) {
    CVideoWnd* w = m_pVideoWnd[i];
    if (!w || !w->ManualRecEnded()) continue;
    const std::string path = w->m_szManualRecPath;
    w->StopManualRec();
    // The record button shows the state of the selected window, so a recording that ends elsewhere
    // leaves it alone.
    if (i == m_nSelWnd) LiveHost()->SetToolbarFace(ToolbarButton::Record, 276, 311);
    const QString text = LoadString(9766).arg(kavo::FromGbk(w->m_DevInfo.DevName), kavo::FromGbk(path));
    WriteLog(3, "CVideoManagerDlg: the manual recording of %s ended, %s could not be written", w->m_DevInfo.DevName,
             path.c_str());
    m_pMsgDlg->ShowNotice(text);
  }
}

int CVideoManagerDlg::PtzAction(const char* command) {
  CVideoWnd* w = Wnd(m_nSelWnd);
  return w ? w->PtzAction(command) : -1;
}

int CVideoManagerDlg::SendPtzCmd(const char* command) {
  // In mode 1 the command goes to all watching windows of the grid, otherwise to the selected one
  // if it is watching. The result is 0 either way, so it does not tell whether a window took the
  // command.
  if (g_nKbConfigMode == 1) {
    for (CVideoWnd* w : m_pVideoWnd)
      if (w->m_bWatching) w->PtzAction(command);
  } else if (CVideoWnd* w = Wnd(m_nSelWnd); w && w->m_bWatching) {
    w->PtzAction(command);
  }
  return 0;
}

int CVideoManagerDlg::SetPtzDirection(int a, int b, int c) {
  CVideoWnd* w = Wnd(m_nSelWnd);
  return w ? w->SetPtzDirection(a, b, c) : -1;
}

int CVideoManagerDlg::SetPtzPreset(int channel, const char* command) {
  CVideoWnd* w = Wnd(m_nSelWnd);
  return w ? w->SetPtzPreset(channel, command) : -1;
}

int CVideoManagerDlg::SetPtzAdvance(int value) {
  CVideoWnd* w = Wnd(m_nSelWnd);
  return w ? w->SetPtzAdvance(value) : -1;
}

int CVideoManagerDlg::GetSelPtzAddr() {
  CVideoWnd* w = Wnd(m_nSelWnd);
  return w && w->m_bWatching ? w->m_DevInfo.PtzAddr : 0;
}

// Hands out a pointer into g_lstDevInfo, not a copy. The lock taken here ends with the call, so a
// caller must keep the list from changing for as long as it uses the pointer. On failure *out is
// null.
int CVideoManagerDlg::GetSelDevInfo(DevInfo** out) {
  if (out) *out = nullptr;
  CVideoWnd* w = Wnd(m_nSelWnd);
  if (!w || !w->m_bWatching || !out) return -1;
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  for (DevInfo& dev : g_lstDevInfo)
    if (std::strcmp(dev.DevId, w->m_DevInfo.DevId) == 0) {
      *out = &dev;
      return 0;
    }
  return -1;
}

// Applies to all busy windows and returns the result of the last one, or 0 when none is busy.
int CVideoManagerDlg::SetFullDisp() {
  int ret = 0;
  for (CVideoWnd* w : m_pVideoWnd)
    if (w->IsBusy()) ret = w->SetFullDisp();
  return ret;
}

int CVideoManagerDlg::SetShowLastFrame() {
  int ret = 0;
  for (CVideoWnd* w : m_pVideoWnd)
    if (w->IsBusy()) ret = w->SetShowLastFrame();
  return ret;
}

int CVideoManagerDlg::FlipVideo() {
  CVideoWnd* w = Wnd(m_nSelWnd);
  if (w && w->m_bWatching) w->OnVideoFlip();
  return 0;
}

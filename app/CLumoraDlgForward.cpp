// The forwarding methods: the panels never hold pointers to one another;
// they call these, and the main window hands the call to the panel that
// serves it.
#include <QStringList>
#include <QThread>

#include <cassert>
#include <cstring>
#include <mutex>

#include "app/CLumoraDlg.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/WindowMessages.h"
#include "devices/CSettingDevInfoDlg.h"
#include "devices/DevAddRules.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CResMsgDlg.h"

namespace {
// Routes each call to the panel or video window that serves it. A device picked in the tree goes
// to the pages chosen by g_nCurPage and g_nCfgPage, and also to a page whose own m_nMonitor is
// set. Watch requests go to the main video manager first and to the extension screens after it,
// while PTZ commands follow the active manager. Walks over g_lstDevInfo hold g_csDevInfo, and
// FindDevByName also depends on the window's thread, because the pointer it hands out outlives the
// lock.
bool SameDevice(const CVideoWnd* wnd, const DevInfo* dev) {
  return wnd->m_bWatching && std::strcmp(wnd->m_DevInfo.DevName, dev->DevName) == 0 &&
         std::strcmp(wnd->m_DevInfo.DevId, dev->DevId) == 0;
}

// The first window of a manager that shows the device, or -1.
int FindWatchingWnd(const CVideoManagerDlg* mgr, const DevInfo* dev) {
  // Name and id must both match in a window that is watching, so a window that merely still holds
  // the record of an ended watch is passed over.
  for (int i = 0; i < CVideoManagerDlg::kWndCount; ++i)
    if (SameDevice(mgr->m_pVideoWnd[i], dev)) return i;
  return -1;
}

// The window of a manager that is, or holds two levels down, the target.
int FindDropWnd(const CVideoManagerDlg* mgr, const QWidget* target, const QWidget* grandparent) {
  for (int i = 0; i < CVideoManagerDlg::kWndCount; ++i) {
    const QWidget* wnd = mgr->m_pVideoWnd[i];
    if (wnd == target || (grandparent && wnd == grandparent)) return i;
  }
  return -1;
}
}  // namespace

// The forwards to the configuration pages follow m_pCfgManagerDlg without a test, so that dialog
// and its pages must exist before a panel calls them. Only the device page is tested for null, in
// the methods that use it.
void CLumoraDlg::RefreshUserTree() { m_pCfgManagerDlg->m_pUserListDlg->RefreshUserTree(); }
void CLumoraDlg::RefreshRoleTree() { m_pCfgManagerDlg->m_pUserListDlg->RefreshRoleTree(); }
void CLumoraDlg::ShowUserInfo(const UserInfo* user) { m_pCfgManagerDlg->m_pSettingUserInfoDlg->ShowUserInfo(user); }
void CLumoraDlg::ShowUserGroupInfo(const UserGroupInfo* group) {
  m_pCfgManagerDlg->m_pSettingUserInfoDlg->ShowGroupInfo(group);
}
void CLumoraDlg::ShowRoleInfo(const RoleInfo* role) { m_pCfgManagerDlg->m_pSettingUserInfoDlg->ShowRoleInfo(role); }

// Widgets belong to the user-interface thread; a recording thread that asks
// for a refresh gets it through the window's message queue.
void CLumoraDlg::RefreshDevStatus() {
  if (QThread::currentThread() != thread()) {
    PostMessage(this, WM_REFRESH_DEVSTATUS, 0, 0);
    return;
  }
  m_pDeviceListDlg->RefreshDevState();
  m_pCfgManagerDlg->m_pDevListDlg->RefreshDevState();
  if (m_pCfgManagerDlg->m_pSettingRecordDlg->isVisible())
    PostMessage(m_pCfgManagerDlg->m_pSettingRecordDlg, WM_REFRESH_TREE_STATE, 0, 0);
}

void CLumoraDlg::RefreshDevTree() {
  // The rebuild ends with the check for shared names, so a duplicate that came with a changed
  // device list is told at once.
  m_pDeviceListDlg->RebuildTree();
  if (g_nLoginType == 0) m_pCfgManagerDlg->m_pDevListDlg->RebuildTree();
  TellSharedDeviceNames();
}

void CLumoraDlg::TellSharedDeviceNames() {
  std::vector<std::pair<std::string, int>> shared;
  {
    // The lock covers only the gathering of the names; the notice is built and queued from the
    // copy after it is released.
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    shared = SharedDeviceNames(g_lstDevInfo);
  }
  // One box for every name not told yet, however many names and rebuilds.
  QStringList names;
  // insert() reports true only for a name not yet in m_toldSharedNames. If a name was told with
  // count 2 and a later rebuild finds it 3 times, no second notice appears.
  for (const auto& [name, count] : shared)
    if (m_toldSharedNames.insert(name).second)
      names << QString("\u201c%1\u201d (%2)").arg(kavo::FromGbk(name)).arg(count);
  if (!names.isEmpty()) QueueRecordNotice(LoadString(10060).arg(names.join(", ")));
}

void CLumoraDlg::ShowRecSchemeTree() { m_pCfgManagerDlg->m_pDevListDlg->ShowRecSchemeTree(); }
void CLumoraDlg::ShowDevGroupInfo(const DevGroupInfo* group) {
  if (CSettingDevInfoDlg* devPage = m_pCfgManagerDlg->m_pSettingDevInfoDlg) devPage->ShowGroupInfo(group);
}
void CLumoraDlg::ShowRecSchemeInfo(RecSchemeInfo* scheme) {
  m_pCfgManagerDlg->m_pSettingRecordDlg->ShowSchemeInfo(scheme);
}

void CLumoraDlg::OnDevTreeSelDev(DevInfo* dev) {
  // The page tests are not exclusive: with page 1 in front and the configuration manager's
  // m_nMonitor set, both receive the device. A null device is passed on to them as well.
  if (g_nCurPage == 3 || m_pCfgManagerDlg->m_nMonitor) {
    switch (g_nCfgPage) {
      case 0:
        if (CSettingDevInfoDlg* devPage = m_pCfgManagerDlg->m_pSettingDevInfoDlg) devPage->DisplayDevInfo(dev);
        break;
      case 3: m_pCfgManagerDlg->m_pDlgRemoteConfig->ShowConfig(dev); break;
      case 4: m_pCfgManagerDlg->m_pSettingMaintDlg->ShowDevInfo(dev); break;
      default: break;
    }
  }
  if (g_nCurPage == 1 || m_pSearchRecDlg->m_nMonitor) m_pSearchRecDlg->SetSearchDevInfo(dev);
  if (g_nCurPage == 2 || m_pSearchAlarmDlg->m_nMonitor) m_pSearchAlarmDlg->SetSearchDevInfo(dev);
  // Only page 0 goes on to the video windows.
  if (g_nCurPage != 0) return;
  if (dev && dev->IsWatching) {
    for (int i = 0; i < CVideoManagerDlg::kWndCount; ++i) {
      const CVideoWnd* wnd = m_pVideoManagerDlg->m_pVideoWnd[i];
      if (wnd->m_bWatching && IsSameDevice(wnd->m_DevInfo, *dev)) {
        m_pVideoManagerDlg->SelectWnd(i);
        return;
      }
    }
    // A watched device may be shown only on an extension screen. The return then leaves the main
    // manager's selection and focus border untouched.
    return;
  }
  m_pVideoManagerDlg->m_pVideoWnd[m_pVideoManagerDlg->m_nSelWnd]->DrawFocusBorder(0);
}

void CLumoraDlg::OnDevTreeSelRemoteDev(_VSS_DEV_INFO* item) {
  CSettingDevInfoDlg* devPage = m_pCfgManagerDlg->m_pSettingDevInfoDlg;
  if (g_nCurPage == 3 && g_nCfgPage == 0 && devPage) devPage->ClearDevInfo();
  if (g_nCurPage == 1 || m_pSearchRecDlg->m_nMonitor) m_pSearchRecDlg->SetSearchVssDevInfo(item);
  if (g_nCurPage == 2 || m_pSearchAlarmDlg->m_nMonitor) m_pSearchAlarmDlg->SetSearchVssDevInfo(item);
  if (g_nCurPage != 0) return;
  // Only these two states lead to a search of the windows; any other state, or a null item, goes
  // on to the focus border call at the end.
  if (item && (item->item.nState == 2 || item->item.nState == 4)) {
    for (int i = 0; i < CVideoManagerDlg::kWndCount; ++i) {
      const CVideoWnd* wnd = m_pVideoManagerDlg->m_pVideoWnd[i];
      const _RELK_DEV_ITEM& shown = wnd->m_VssDevInfo.item;
      if (wnd->m_bVssOpen && std::strncmp(shown.szMac, item->item.szMac, sizeof shown.szMac) == 0 &&
          std::strncmp(shown.szName, item->item.szName, sizeof shown.szName) == 0) {
        m_pVideoManagerDlg->SelectWnd(i);
        return;
      }
    }
    return;
  }
  m_pVideoManagerDlg->m_pVideoWnd[m_pVideoManagerDlg->m_nSelWnd]->DrawFocusBorder(0);
}

void CLumoraDlg::SelectDevByName(const std::string& name) { m_pDeviceListDlg->SelectItemByText(name.c_str()); }

void CLumoraDlg::SelectDevTreeItem(const DevInfo* dev) {
  if (dev) m_pDeviceListDlg->SelectDevItem(dev);
}

void CLumoraDlg::SelectGroupTreeItem(const _VSS_DEV_INFO* item) {
  if (item) m_pDeviceListDlg->SelectVssDevItem(item);
}

void CLumoraDlg::OnDropDevOnVideoWnd(QWidget* target, DevInfo* dev) {
  // The parent is tested because the next line goes through it. The grandparent may still be null,
  // which FindDropWnd accepts.
  if (!target || !target->parentWidget()) return;
  const QWidget* grandparent = target->parentWidget()->parentWidget();
  int i = FindDropWnd(m_pVideoManagerDlg, target, grandparent);
  if (i >= 0) {
    m_pVideoManagerDlg->AddWatch(i, dev, 1, 0, 0, 1, 0, 1);
    return;
  }
  if (!g_nMonitorMode) return;
  for (ExtScreenInfo& ext : m_lstExtScreen) {
    // The search result is stored in i inside the condition, so AddWatch below gets the window
    // index within this screen's manager.
    if (!ext.pVideoMgr || (i = FindDropWnd(ext.pVideoMgr, target, grandparent)) < 0) continue;
    ext.pVideoMgr->AddWatch(i, dev, 1, 0, 0, 1, 0, 1);
    return;
  }
}

void CLumoraDlg::OpenWatchInCurWnd(DevInfo* dev) {
  CVideoManagerDlg* target = m_pVideoManagerDlg;
  // An extension screen is considered only when the main manager is full. If none has a free
  // window either, target stays the main manager and its selected window is used.
  if (!m_pVideoManagerDlg->HasFreeWnd() && g_nMonitorMode) {
    for (ExtScreenInfo& ext : m_lstExtScreen) {
      if (ext.pVideoMgr && ext.pVideoMgr->HasFreeWnd()) {
        target = ext.pVideoMgr;
        break;
      }
    }
  }
  target->AddWatch(target->m_nSelWnd, dev, 1, 1, 0, 1, 0, 1);
}

void CLumoraDlg::OnStopWatch(DevInfo* dev, BOOL bRefresh) {
  WriteLog(6, "CLumoraDlg::OnStopWatch(): Begin...");
  if (dev) {
    // Every manager is searched, as the device can be open on several screens, and at most one
    // window in each is stopped per call.
    int i = FindWatchingWnd(m_pVideoManagerDlg, dev);
    if (i >= 0) m_pVideoManagerDlg->StopWatch(i, bRefresh);
    for (ExtScreenInfo& ext : m_lstExtScreen)
      if (ext.pVideoMgr && (i = FindWatchingWnd(ext.pVideoMgr, dev)) >= 0) ext.pVideoMgr->StopWatch(i, bRefresh);
  }
  WriteLog(6, "CLumoraDlg::OnStopWatch(): End.");
}

void CLumoraDlg::OnDropDecoderOnTVWall(int x, int y, DevInfo* dev) {
  if (!m_pTVWallManager || !dev) return;
  // An offline device is answered with a message and never reaches the wall.
  if (dev->Online) m_pTVWallManager->OnDropDevice(x, y, dev);
  else m_pResMsgDlg->ShowMessage(LoadString(821), 2, 0);
}

void CLumoraDlg::OnDropCameraOnTVWall(int x, int y, DevInfo* dev) {
  if (!m_pTVWallManager || !dev) return;
  if (dev->Online) m_pTVWallManager->OnDecodeStreaming(x, y, dev);
  else m_pResMsgDlg->ShowMessage(LoadString(821), 2, 0);
}

void CLumoraDlg::OnDropDevOnMap(int x, int y, DevInfo* dev) {
  if (m_pMapManagerDlg) m_pMapManagerDlg->m_pMapDlg->OnDropDevice(x, y, dev);
}

int CLumoraDlg::FindDevByName(const char* name, DevInfo** out) {
  // The pointer put in out refers to the list's own record and is used after the lock is gone. It
  // stays valid only because this same thread does the removing, so no caller may keep it across a
  // removal.
  assert(QThread::currentThread() == thread() && "records are removed only on this thread");
  if (!name) return -1;
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  for (DevInfo& dev : g_lstDevInfo) {
    if (std::strcmp(dev.DevName, name) != 0) continue;
    // The first record wins when names are shared. On -1 out is left unwritten, so callers set it
    // beforehand.
    if (out) *out = &dev;
    return 0;
  }
  return -1;
}

CVideoManagerDlg* CLumoraDlg::SelWndManager() const {
  return m_pActiveVideoMgr ? m_pActiveVideoMgr : m_pVideoManagerDlg;
}

int CLumoraDlg::GetSelWndDev(DevInfo** out) { return SelWndManager()->GetSelDevInfo(out); }

DevInfo* CLumoraDlg::GetSelWndDev() {
  // Starting from null gives callers a null result when the manager fills in nothing.
  DevInfo* dev = nullptr;
  GetSelWndDev(&dev);
  return dev;
}

void CLumoraDlg::SendPtzCmd(const char* cmd) { SelWndManager()->PtzAction(cmd); }

int CLumoraDlg::GetSelWndPtzAddr() { return m_pVideoManagerDlg ? m_pVideoManagerDlg->GetSelPtzAddr() : 0; }

CPTZKeyboardCtrl* CLumoraDlg::NewKeyboardCtrl() {
  auto* reader = new CPTZKeyboardCtrl;
  // The callback captures this window, so the reader must not deliver a command after the window
  // is destroyed.
  reader->m_onCommand = [this](const std::string& text) { SendKeyboardPtzData(text.c_str()); };
  return reader;
}

// The keyboard steers cameras as the PTZ panel does, so it needs the same
// right; checked at each command, as the user may change while it runs.
void CLumoraDlg::SendKeyboardPtzData(const char* text) {
  if (!g_nRightPTZ) {
    WriteLog(6, "CLumoraDlg::SendKeyboardPtzData(): the user has no PTZ right, keyboard command dropped.");
    return;
  }
  if (m_pVideoManagerDlg) m_pVideoManagerDlg->SendPtzCmd(text);
}

void CLumoraDlg::DispatchAlarm(DevInfo* dev, _DEV_ALARM_INFO* info) {
  if (m_bExit || !dev || !info) return;
  m_pAlarmListDlg->OnDisplayAlarmInfo(dev, info);
  const int type = info->nAlarmType;
  // All alarms are listed, but only these three types are kept for the scheduler: 14 goes to
  // MotionAlarmCode, 15 and 16 to IOAlarmCode.
  if ((type != 14 && type != 15 && type != 16) || !m_pRecSchemeManager) return;
  // The scheduler reads the codes under the same lock on its next pass.
  const std::string devId = dev->DevId;
  const int channel = dev->CurNVRChannel;
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  // There is no break, so every record with this id and channel gets the code; other channels of
  // the same id are left alone.
  for (DevInfo& d : g_lstDevInfo) {
    if (devId != d.DevId || d.CurNVRChannel != channel) continue;
    if (type == 14) d.MotionAlarmCode = type;
    else d.IOAlarmCode = type;
  }
}

void CLumoraDlg::UpdateFullDisplayAll() {
  if (m_pVideoManagerDlg) m_pVideoManagerDlg->SetFullDisp();
  if (!g_nMonitorMode) return;
  for (ExtScreenInfo& ext : m_lstExtScreen)
    if (ext.pVideoMgr) ext.pVideoMgr->SetFullDisp();
}

void CLumoraDlg::SetZoomModeAll(int mode) {
  if (m_pVideoManagerDlg) m_pVideoManagerDlg->SetZoomMode(mode);
  for (ExtScreenInfo& ext : m_lstExtScreen)
    if (ext.pVideoMgr) ext.pVideoMgr->SetZoomMode(mode);
}

// Centred over the main window; on the TV wall's extension screen when the
// page lives there.
void CLumoraDlg::ShowTVWallLayoutDlg() {
  if (!m_pDrawTVwallDlg) return;
  QWidget* dlg = m_pDrawTVwallDlg;
  // A top-level dialog is placed in screen coordinates, a child in those of its parent. With the
  // main window at (100, 50) sized 1000 x 600, a 400 x 300 dialog goes to (399, 199) as a window
  // and to (299, 149) as a child.
  const QRect over = dlg->isWindow() ? geometry() : rect();
  QPoint pos = over.center() - QPoint(dlg->width() / 2, dlg->height() / 2);
  if (m_pTVWallManager && m_pTVWallManager->m_nMonitor) pos += m_pTVWallManager->geometry().topLeft();
  // Qt hides a widget when its window flags change, so this has to come before show().
  if (dlg->isWindow()) dlg->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  dlg->move(pos);
  dlg->show();
  dlg->raise();
}

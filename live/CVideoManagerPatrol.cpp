// Video tours of the grid's windows: the tour button starts and stops the
// configured tours of this screen, the 1000 ms tour timer steps them on the
// UI thread, and each new point is opened in its window: a local device
// directly, a platform item by asking the platform for its stream (shown
// when the answer finds the window through FindPatrolWnd).
#include <cstdlib>
#include <cstring>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/PatrolInfo.h"
#include "live/CVideoManagerDlg.h"
#include "live/CVideoWnd.h"
#include "live/ILiveHost.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CResMsgDlg.h"

namespace {

std::string LocalKey(const DevInfo& d) {
  // Has to give the same text as the keys stored in the tour points: IP address, colon and name
  // for an NVR channel, the bare name for other devices.
  return d.DevType == DEV_TYPE_NVR ? std::string(d.IPAddr) + ":" + d.DevName : std::string(d.DevName);
}

bool IsNvrChannelName(const std::string& name) {
  for (const DevInfo& d : g_lstDevInfo)
    if (d.DevType == DEV_TYPE_NVR && d.CurNVRChannel > 0 && name == d.DevName) return true;
  return false;
}

bool IsLocal(const char* key) { return IsLocalPatrolKey(key, IsNvrChannelName); }

// The result points into g_lstVssNode and holds only while that list stays unchanged.
// OnPatrolAddWatch therefore copies the item before it releases its lock.
const _VSS_DEV_INFO* FindPlatformItem(const char* key) {
  for (const _VSS_NODE_INFO& node : g_lstVssNode) {
    if (!node.pDevList) continue;
    for (const _VSS_DEV_INFO& dev : *node.pDevList)
      if (PlatformPatrolKey(dev.item) == key) return &dev;
  }
  return nullptr;
}

// True means refuse: callers return -1 at once when the grid is not ready yet.
bool NotInited(int inited) {
  if (inited) return false;
  WriteLog(5, "Error , Function Interface Not Init");
  return true;
}

}  // namespace

std::string CVideoManagerDlg::PatrolScreenName() const {
  if (!m_bPopup) return "Player";
  // A further screen gets an empty name, and OnPatrol then collects no points for it.
  if (m_nMonitorNum >= 1 && m_nMonitorNum <= 3) return "PlayerEx" + std::to_string(m_nMonitorNum);
  return std::string();
}

int CVideoManagerDlg::StartPatrol(int index) {
  if (NotInited(m_bInited)) return -1;
  // m_PatrolLock is not recursive, so neither this method nor StopPatrol may be called with it
  // held.
  std::lock_guard<std::mutex> lock(m_PatrolLock);
  if (index < 0 || index >= kWndCount) return -1;
  _PATROL_STATE& s = m_PatrolState[index];
  // A tour already running goes on undisturbed, and a window without points is refused. OnPatrol
  // relies on the -1 to know that nothing started.
  if (s.bActive || s.lstItem.empty()) return -1;
  WriteLog(6, "Start Patrol %d", index);
  s.bActive = 1;
  return 0;
}

int CVideoManagerDlg::StopPatrol(int index) {
  if (NotInited(m_bInited)) return -1;
  std::lock_guard<std::mutex> lock(m_PatrolLock);
  if (index >= 0 && index < kWndCount && m_PatrolState[index].bActive) {
    WriteLog(6, "Stop Patrol %d", index);
    // The whole state is reset, points and position included, so the next start needs a fresh list
    // and begins from its start.
    m_PatrolState[index] = _PATROL_STATE{};
  }
  return 0;
}

int CVideoManagerDlg::OnPatrol() {
  ILiveHost* host = LiveHost();
  const std::string screen = PatrolScreenName();
  bool stoppedAny = false;
  bool addedAny = false;
  // Each shown window is switched on its own: one with a running tour stops, the others start
  // theirs. With tours in some windows, one press can thus stop some and start others.
  for (int i = 0; i < m_nWndCount && i < kWndCount; ++i) {
    bool running;
    {
      // The lock covers just this read, because StopPatrol below takes the same lock.
      std::lock_guard<std::mutex> lock(m_PatrolLock);
      running = m_PatrolState[i].bActive != 0;
    }
    if (running) {
      StopPatrol(i);
      stoppedAny = true;
      if (i == m_nSelWnd) host->SetToolbarFace(ToolbarButton::Tour, 240, 0);
      continue;
    }
    StopPatrol(i);
    std::vector<_PATROL_ITEM> items;
    if (!screen.empty()) {
      for (const PatrolInfo& tour : PatrolList()) {
        // Several tours can match the same window; their points are joined in list order into one
        // round.
        if (!PatrolNameMatches(tour.DecodeName, screen.c_str(), i)) continue;
        for (const PatrolPointInfo& point : tour.lstPoint) {
          _PATROL_ITEM item{};
          kavo::CopyField(item.szDevKey, point.DevName[0]);
          // atoi gives 0 for text without a leading number, so such a point goes in with a stay
          // time of 0.
          item.nStayTime = std::atoi(point.StayTime);
          items.push_back(item);
        }
      }
    }
    {
      // The list is built without the lock and moved in as a whole, so a step of the tours cannot
      // meet a half-filled one.
      std::lock_guard<std::mutex> lock(m_PatrolLock);
      m_PatrolState[i].lstItem = std::move(items);
    }
    if (StartPatrol(i) == 0) {
      addedAny = true;
      if (i == m_nSelWnd) host->SetToolbarFace(ToolbarButton::Tour, 238, 0);
    }
  }
  if (!stoppedAny && !addedAny) m_pMsgDlg->ShowMessage(LoadString(442), CResMsgDlg::kTypeInfo, 0);
  return 0;
}

void CVideoManagerDlg::OnPatrolTimer() {
  if (!m_bInited) return;
  // Points are chosen under the tour lock and opened after it, as a posted
  // message would be: opening a point stops or starts nothing of the tours.
  std::vector<std::pair<int, std::string>> opened;
  {
    std::lock_guard<std::mutex> lock(m_PatrolLock);
    // Taken after the tour lock; code that needs both must keep this order. It is recursive, as
    // IsPatrolDevOnline locks it again for each point it is asked about.
    std::lock_guard<std::recursive_mutex> devices(g_csDevInfo);
    auto online = [this](const char* key) { return IsPatrolDevOnline(key) != 0; };
    for (int i = 0; i < kWndCount; ++i) {
      _PATROL_STATE& s = m_PatrolState[i];
      if (!s.bActive) continue;
      // Gives the index of a point to open now, or a negative value when the window keeps what it
      // shows.
      const int k = StepPatrol(s, online);
      if (k < 0) continue;
      const _PATROL_ITEM& item = s.lstItem[static_cast<size_t>(k)];
      if (!item.szDevKey[0]) continue;
      WriteLog(6, "CB_Patrol:Add a patrol point watch, DevName = %s, staytime = %d", item.szDevKey, item.nStayTime);
      // The key is copied, since the state's own list may change once the lock is released.
      opened.emplace_back(i, item.szDevKey);
    }
  }
  for (const auto& [index, key] : opened) OnPatrolAddWatch(index, key.c_str());
}

// Runs under the tour lock when called from the timer, so it must not take that lock itself. A key
// found in neither list counts as offline.
int CVideoManagerDlg::IsPatrolDevOnline(const char* key) {
  if (!key) return 0;
  std::lock_guard<std::recursive_mutex> devices(g_csDevInfo);
  if (IsLocal(key)) {
    for (const DevInfo& d : g_lstDevInfo)
      if (LocalKey(d) == key) return d.Online != 0 || ReachableByStreamOnly(d);
    return 0;
  }
  const _VSS_DEV_INFO* item = FindPlatformItem(key);
  return item && item->item.nState != 0;
}

int CVideoManagerDlg::FindPatrolWnd(const char* key, int* index) {
  if (!key || !index) return 0;
  std::lock_guard<std::mutex> lock(m_PatrolLock);
  for (int i = 0; i < kWndCount; ++i) {
    const _PATROL_STATE& s = m_PatrolState[i];
    // The position is checked against the list, so a tour that has not reached a point yet cannot
    // match.
    if (!s.bActive || s.nCurIndex < 0 || s.nCurIndex >= static_cast<int>(s.lstItem.size())) continue;
    // Only the point a tour currently stands on counts, not the rest of its round. If two windows
    // stand on the same key, the lower index wins.
    if (std::strcmp(s.lstItem[static_cast<size_t>(s.nCurIndex)].szDevKey, key) == 0) {
      *index = i;
      return 1;
    }
  }
  return 0;
}

int CVideoManagerDlg::OnPatrolAddWatch(int index, const char* key) {
  CVideoWnd* w = Wnd(index);
  if (!w || !key) return 0;
  ILiveHost* host = LiveHost();
  const std::string k = key;
  // The key is split from the right, so the first part may contain colons itself: "A:B:C:ip:Gate"
  // gives the name "Gate", then "ip", then "A:B:C". An NVR channel key has just one colon and
  // leaves mac and ip empty.
  const size_t last = k.rfind(':');
  std::string mac, ip, tail;
  if (last != std::string::npos) {
    tail = k.substr(last + 1);
    const std::string head = k.substr(0, last);
    const size_t mid = head.rfind(':');
    if (mid != std::string::npos) {
      mac = head.substr(0, mid);
      ip = head.substr(mid + 1);
    }
  }
  // The point takes over the window: its talk, sound and manual record end.
  if (index == m_nSelWnd) {
    // OnSpeak and OnOpenSound act on the selected window and toggle, so they are called only when
    // the point opens there and the flag is on.
    if (m_bTalkOn) OnSpeak();
    if (m_bSoundOn) OnOpenSound();
  }
  if (w->m_bManualRecord) {
    w->StopManualRec();
    if (index == m_nSelWnd) host->SetToolbarFace(ToolbarButton::Record, 276, 311);
  }
  // A camera already open in another window of this grid is dealt with there before the point
  // opens it here.
  for (int j = 0; j < kWndCount; ++j) {
    CVideoWnd* other = m_pVideoWnd[j];
    if (j == index || !other) continue;
    if (other->m_bWatching && k == other->m_DevInfo.DevName) {
      Silence(other, false);
      break;
    }
    const _RELK_DEV_ITEM& it = other->m_VssDevInfo.item;
    // The mac test keeps local keys out, as they have no such part. There is no break here, so
    // further windows with the same platform item are stopped too.
    if (other->m_bVssOpen && !mac.empty() && mac == it.szMac && ip == it.szIP && tail == it.szName) {
      // The sound is closed while the platform watch is still open, and the grid's flag goes with
      // it.
      if (other->m_bVssSound) {
        other->OpenSound();
        m_bSoundOn = 0;
      }
      other->StopVssWatch();
    }
  }
  // A unique_lock, so that it can be released before the watch is opened or the platform is asked.
  std::unique_lock<std::recursive_mutex> devices(g_csDevInfo);
  if (IsLocal(key)) {
    for (DevInfo& d : g_lstDevInfo) {
      if (LocalKey(d) != k) continue;
      // The copy outlives the lock; the list may change while the window opens the device.
      DevInfo copy = d;
      devices.unlock();
      return w->AddWatch(&copy, 0);  // tour steps leave the saved window status alone
    }
    // The device is not in the list, for instance removed since the tour step, so the window opens
    // nothing.
    return 0;
  }
  const _VSS_DEV_INFO* item = FindPlatformItem(key);
  if (!item) return 0;
  // Copied under the lock for the same reason as the local device: the request below runs without
  // it.
  const _RELK_DEV_ITEM it = item->item;
  devices.unlock();
  const std::string itemKey = std::string(it.szMac) + ":" + it.szIP;
  host->RelkInviteDeviceVideo(CVideoWnd::GetVssLoginHandle(it.szMac), itemKey.c_str(), it.nDefStream,
                              PatrolPlatformChannel(it.szName, it.nType));
  return 0;
}

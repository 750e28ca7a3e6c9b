/*
 * Sorts, moves, renames and removes device records in the list. Sorting and moving relink list
 * nodes instead of copying records, so pointers to records stay valid. Removal tears a record down
 * first, then erases it, and afterwards tells the other parts of the program what is gone. Both
 * removals take g_csDevInfo themselves; the sorting, moving and renaming functions rely on the
 * caller for it.
 */
#include "devices/DevListCommands.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/GlobalLists.h"
#include "devices/COnvifMonitor.h"
#include "devices/CStreamSessions.h"
#include "devices/DevRecordTeardown.h"
#include "devices/DevTreeRules.h"
#include "devices/IDevicesHost.h"
#include "devices/StrategyMembers.h"
#include "live/LiveControls.h"
#include "sdk/pulvex/IPulvexCtrl.h"
#include "sdk/vistel/IVistel.h"
#include "sys/TextCodec.h"

namespace {

using DevIt = DevInfoList::iterator;

bool SameId(const DevInfo& a, const DevInfo& b) { return std::strcmp(a.DevId, b.DevId) == 0; }

// Moves `node` of `from` into `to` right after the last entry that `before`
// says precedes it; at the end when none does.
template <typename Pred>
void SpliceAfterLast(DevInfoList& to, DevInfoList& from, DevIt node, Pred before) {
  // Keeps scanning after a match, because the position wanted is behind the last one. With
  // channels 1 and 3 placed, channel 2 matches only channel 1 and lands between them.
  DevIt pos = to.end();
  for (DevIt it = to.begin(); it != to.end(); ++it)
    if (before(*it)) pos = std::next(it);
  to.splice(pos, from, node);
}

}  // namespace

int SortDevList(DevInfoList& list, const char* groupName, bool descending) {
  DevInfoList channels, streams, others, sorted;
  for (DevIt it = list.begin(); it != list.end();) {
    // The iterator moves on before the node is spliced away; otherwise the loop would continue in
    // the other list.
    DevIt node = it++;
    if (std::strcmp(node->GroupName, groupName) != 0) continue;
    if (IsNvrChannel(*node)) channels.splice(channels.end(), list, node);
    else if (node->DevType == DEV_TYPE_DVS && !std::strstr(node->DevName, "Stream1"))
      streams.splice(streams.end(), list, node);
    else others.splice(others.end(), list, node);
  }
  // Counted now, because the loops below empty these lists.
  const int moved = static_cast<int>(channels.size() + streams.size() + others.size());
  while (!others.empty()) {
    DevIt node = others.begin();
    // Stops at the first entry that is strictly greater (or smaller when descending), so equal
    // names stay in their old order.
    DevIt pos = std::find_if(sorted.begin(), sorted.end(), [&](const DevInfo& e) {
      const int c = std::strcmp(e.DevName, node->DevName);
      return descending ? c < 0 : c > 0;
    });
    sorted.splice(pos, others, node);
  }
  // Runs after the main records are sorted, since each channel looks for its recorder among them.
  // A channel whose recorder is not in this group goes to the end.
  while (!channels.empty()) {
    DevIt node = channels.begin();
    SpliceAfterLast(sorted, channels, node,
                    [&](const DevInfo& e) { return SameId(e, *node) && e.CurNVRChannel < node->CurNVRChannel; });
  }
  while (!streams.empty()) {
    DevIt node = streams.begin();
    SpliceAfterLast(sorted, streams, node,
                    [&](const DevInfo& e) { return SameId(e, *node) && std::strcmp(e.DevName, node->DevName) < 0; });
  }
  list.splice(list.end(), sorted);
  return moved;
}

int MoveDevItem(DevInfoList& list, const DevInfo* dev, bool down) {
  if (!dev) return -1;
  if (IsNvrChannel(*dev)) return 0;
  // Records of one device are found by id, so its channels or streams move along with it.
  const std::string id = dev->DevId;
  auto isD = [&](const DevInfo& d) { return id == d.DevId; };
  DevIt first = std::find_if(list.begin(), list.end(), isD);
  if (first == list.end()) return 0;
  if (!down && first == list.begin()) return 1;
  // Remembered as an id, because the neighbour may have several records and the device must go
  // before the first of them. Moving C up in A, B, B, C gives A, C, B, B.
  const std::string previous = first == list.begin() ? std::string() : std::prev(first)->DevId;
  DevInfoList taken;
  DevIt afterLast = list.end();
  for (DevIt it = first; it != list.end();) {
    DevIt node = it++;
    if (!isD(*node)) continue;
    taken.splice(taken.end(), list, node);
    // Ends up behind the device's last record. That node is not one of those taken, so it is still
    // a valid position in the list.
    afterLast = it;
  }
  DevIt pos;
  if (!down) {
    pos = std::find_if(list.begin(), list.end(), [&](const DevInfo& d) { return previous == d.DevId; });
  } else {
    pos = afterLast;
    // Skips the whole following device: moving A down in A, B, B, C gives B, B, A, C. A device
    // that is already last goes back to the end.
    if (pos != list.end()) {
      const std::string next = pos->DevId;
      while (pos != list.end() && next == pos->DevId) ++pos;
    }
  }
  list.splice(pos, taken);
  return 0;
}

int RenameNvrChannel(DevInfoList& list, DevInfo& channel, const char* newName) {
  // The channel itself is part of this scan, so giving it the name it already has also returns 1.
  for (const DevInfo& d : list)
    if (SameId(d, channel) && std::strcmp(d.DevName, newName) == 0) return 1;
  kavo::CopyField(channel.DevName, newName);
  return 0;
}

int DelDevById(const char* devId) {
  if (!devId) return 0;
  IDevicesHost& host = DevicesHost();
  host.TVWallRemoveCamera(devId);
  int removed = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    // Searches from the start after each erase. Recorders and video servers have several records
    // under one id; for other types the first match ends the loop.
    for (;;) {
      DevIt it = std::find_if(g_lstDevInfo.begin(), g_lstDevInfo.end(),
                              [&](const DevInfo& d) { return std::strcmp(d.DevId, devId) == 0; });
      if (it == g_lstDevInfo.end()) break;
      TearDownDevRecord(*it);
      // Copied out because it is still needed after the record is erased.
      const int type = it->DevType;
      if (type == DEV_TYPE_NVR) host.NotifyUpdateDeviceList();
      else host.ReportDeviceState(RelayKey(*it).c_str(), type == DEV_TYPE_DVS ? LastDigitOfName(it->DevName) : 0, 0);
      g_lstDevInfo.erase(it);
      ++removed;
      if (type != DEV_TYPE_DVS && type != DEV_TYPE_NVR) break;
    }
  }
  if (removed) ForgetDeletedStrategyMembers();
  // Tree items point at the records just erased.
  if (removed) host.RefreshDevTree();
  return removed;
}

bool IsGroupInUse(const char* groupName) {
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  for (const DevInfo& d : g_lstDevInfo) {
    if (std::strcmp(d.GroupName, groupName) != 0) continue;
    if (d.IsWatching) return true;
    // The session pointer may be null; such a record counts as in use only through IsWatching.
    if (d.pRtspEvent1 && (d.pRtspEvent1->m_bManualRecord || d.pRtspEvent1->m_lStreamId > 0)) return true;
  }
  return false;
}

int DeleteGroupDevices(const char* groupName) {
  IDevicesHost& host = DevicesHost();
  bool nvrRemoved = false;
  std::vector<DevInfo> reported;
  std::vector<int> subscriptions;
  int removed = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    auto deletable = [&](const DevInfo& d) {
      const int t = d.DevType;
      // An explicit list of types: group members of any other type stay in the list.
      return std::strcmp(d.GroupName, groupName) == 0 && (t == 0 || t == 1 || t == 2 || t == 4 || t == 5);
    };
    for (DevIt it; (it = std::find_if(g_lstDevInfo.begin(), g_lstDevInfo.end(), deletable)) != g_lstDevInfo.end();) {
      DevInfo& dev = *it;
      TearDownDevRecord(dev);
      if (dev.DevType == DEV_TYPE_NVR) nvrRemoved = true;
      else reported.push_back(dev);
      if (dev.OnvifDev) {
        // The handle is set aside and cleared in the record; the subscription itself ends once the
        // lock is released.
        if (dev.OnvifAlarmHandle) subscriptions.push_back(dev.OnvifAlarmHandle);
        dev.OnvifAlarmHandle = 0;
        COnvifMonitor::Instance().RemoveOnvifMonitor(dev.OnvifSerAddr);
      }
      if (dev.LoginStreamId > 0 && g_pPulvexCtrl) g_pPulvexCtrl->DeleteStream(dev.LoginStreamId);
      dev.LoginStreamId = 0;
      // The reference dev ends here, so everything that reads the record has to come before this
      // line.
      g_lstDevInfo.erase(it);
      ++removed;
    }
    if (removed) ForgetDeletedStrategyMembers();
  }
  // Ending a subscription talks to the camera: not while the list is locked.
  for (int handle : subscriptions) Vistel().UnSetCallBackAlarmInfo(handle);
  if (nvrRemoved) host.NotifyUpdateDeviceList();
  // The relay knows local devices by the relay key, as every other delete reports them.
  for (const DevInfo& dev : reported) host.ReportDeviceState(RelayKey(dev).c_str(), LastDigitOfName(dev.DevName), 0);
  return removed;
}

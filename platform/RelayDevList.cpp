/*
 * Prepares the device list served to relay peers and takes in the lists that peers send. Serving
 * flattens the local devices and each server's tree into one array with fresh ids, where type 3
 * marks a node that can have children and parent id 0 is the root. Merging filters a received list
 * against what is already known, carries running players over from the old list and then replaces
 * it. Text from a peer may lack its NUL, so it is terminated or compared within its field size.
 * Nothing here locks; callers must keep the lists stable during a call.
 */
#include "platform/RelayDevList.h"

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "sdk/relk/Relk.h"

namespace kavo::relay {
namespace {

template <size_t N>
void CopyCut(char (&field)[N], const char* text) {
  // Cuts to N - 1 characters and always ends the field. The "%s" keeps a percent sign in a name
  // from being read as a format.
  std::snprintf(field, N, "%s", text ? text : "");
}

std::string Upper(const char* text) {
  std::string s = text ? text : "";
  // The cast matters for bytes above 127, as toupper is undefined for negative values other than
  // EOF.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Does not stop at the first difference, so the time taken does not tell how many leading
// characters matched.
bool SameInConstantTime(const std::string& a, const std::string& b) {
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

bool Same(const char* a, const char* b, size_t n) { return std::strncmp(a, b, n) == 0; }

}  // namespace

bool SplitDevKey(const char* key, std::string& mac, std::string& ip) {
  mac.clear();
  ip.clear();
  const char* colon = key ? std::strchr(key, ':') : nullptr;
  if (!colon || colon == key) return false;
  mac.assign(key, static_cast<size_t>(colon - key));
  ip.assign(colon + 1);
  return true;
}

std::string DevKey(const _RELK_DEV_ITEM& item) {
  return std::string(item.szMac, strnlen(item.szMac, sizeof item.szMac)) + ":" +
         std::string(item.szIP, strnlen(item.szIP, sizeof item.szIP));
}

// "cam-12" gives 12. A name without a dash, or with no number after it, gives 0.
int NumberAfterLastDash(const char* name) {
  const char* dash = name ? std::strrchr(name, '-') : nullptr;
  return dash ? std::atoi(dash + 1) : 0;
}

// The counter runs on across the whole walk and counts calls, siblings included, rather than the
// depth of one branch.
bool IsVssTreeTooDeep(const std::list<_VSS_DEV_INFO>& list, int parentId, int& counter) {
  if (++counter > 2) return true;
  for (const _VSS_DEV_INFO& entry : list)
    if (entry.item.nType == 3 && entry.item.nParentId == parentId &&
        IsVssTreeTooDeep(list, entry.item.nChildId, counter))
      return true;  // the counter only grows, so this recursion ends by the third call
  return false;
}

const _VSS_NODE_INFO* ServerServingAChain(const VssNodeList& servers) {
  for (const _VSS_NODE_INFO& server : servers) {
    if (!server.pDevList) continue;
    // Starting at 1, the top-level call makes it 2 and the first type 3 entry under the root makes
    // it 3, so one nested server is already too many.
    int counter = 1;
    if (IsVssTreeTooDeep(*server.pDevList, 0, counter)) return &server;
  }
  return nullptr;
}

LRESULT CheckPeerUser(const char* peerUser, const char* peerDigest, const char* curUser, const char* curDigest,
                      const VssNodeList& servers) {
  // Checked before the credentials, so a correct login is turned down too while a chain exists.
  if (ServerServingAChain(servers)) return kRelkLoginChainTooLong;
  // Both comparisons are made before their results are combined, so a wrong name does not skip the
  // digest. Letter case is ignored, and an empty user name is refused even if it matches.
  const bool userOk = SameInConstantTime(Upper(peerUser), Upper(curUser));
  const bool digestOk = SameInConstantTime(Upper(peerDigest), Upper(curDigest));
  return userOk && digestOk && peerUser && *peerUser ? 0 : 1;
}

std::vector<_RELK_DEV_ITEM> BuildServedList(const DevInfoList& devices, const VssNodeList& servers,
                                            const char* localMac,
                                            const std::function<bool(const DevInfo&)>& scheduledRecording) {
  size_t count = 0;
  // Must skip the same device types as the loop below, since this count fixes the size of the
  // array.
  for (const DevInfo& dev : devices) count += dev.DevType != 2 && dev.DevType != 5;
  for (const _VSS_NODE_INFO& server : servers) count += 1 + (server.pDevList ? server.pDevList->size() : 0);
  // Sized once and never grown, so the references taken into it stay valid.
  std::vector<_RELK_DEV_ITEM> out(count);  // zeroed
  size_t used = 0;
  int nextId = 1;
  for (const DevInfo& dev : devices) {
    if (dev.DevType == 2 || dev.DevType == 5) continue;
    _RELK_DEV_ITEM& item = out[used++];
    item.nType = dev.DevType;
    CopyCut(item.szIP, dev.IPAddr);
    CopyCut(item.szDevSN, dev.DevSN);
    CopyCut(item.szMac, localMac);
    CopyCut(item.szName, dev.DevName);
    item.nParentId = 0;
    item.nChildId = nextId++;
    // Offline gives 0, online 1, and online with a scheduled recording 3; without a callback no
    // device counts as recording.
    item.nState = !dev.Online ? 0 : (scheduledRecording && scheduledRecording(dev)) ? 3 : 1;
    item.nDefStream = strcasecmp(dev.DefRes, "cif") == 0 ? 0 : 1;
  }
  for (const _VSS_NODE_INFO& server : servers) {
    _RELK_DEV_ITEM& node = out[used++];
    node.nType = 3;
    CopyCut(node.szName, server.DevName);
    CopyCut(node.szIP, server.IPAddr);
    node.nParentId = 0;
    node.nChildId = nextId++;
    if (!server.pDevList) continue;
    // Breadth-first over (old parent id, new parent id), each old id once:
    // a cycle in a server's list cannot loop, nor write past `count`.
    std::vector<std::pair<int, int>> queue{{0, node.nChildId}};
    // The root id counts as visited from the start, so an entry whose child id is 0 cannot queue
    // the root again.
    std::set<int> visited{0};
    for (size_t q = 0; q < queue.size() && used < count; ++q) {
      // Copied, not referenced: emplace_back below may move the queue's storage.
      const auto [oldParent, newParent] = queue[q];
      for (const _VSS_DEV_INFO& entry : *server.pDevList) {
        if (used >= count) break;
        if (entry.item.nParentId != oldParent) continue;
        _RELK_DEV_ITEM& copy = out[used++];
        copy = entry.item;
        TerminateItem(copy);
        // Ids from different servers may collide, so each copy gets a new one. With two local
        // devices as 1 and 2, the first server becomes 3 and its first entry 4 with parent 3.
        copy.nParentId = newParent;
        copy.nChildId = nextId++;
        if (entry.item.nType == 3 && visited.insert(entry.item.nChildId).second)
          queue.emplace_back(entry.item.nChildId, copy.nChildId);
      }
    }
  }
  return out;
}

void TerminateItem(_RELK_DEV_ITEM& item) {
  item.szIP[sizeof item.szIP - 1] = '\0';
  item.szName[sizeof item.szName - 1] = '\0';
  item.szDevSN[sizeof item.szDevSN - 1] = '\0';
  item.szMac[sizeof item.szMac - 1] = '\0';
}

bool IsAcyclicList(const _RELK_DEV_ITEM* items, int count) {
  std::map<int, int> parentOf;  // child id -> parent id, for every server node
  for (int i = 0; i < count; ++i) {
    if (items[i].nType != 3) continue;
    // Child id 0 would clash with the root, and a repeated id would give one node two parents;
    // both are refused.
    if (items[i].nChildId == 0 || !parentOf.emplace(items[i].nChildId, items[i].nParentId).second) return false;
  }
  for (const auto& [child, parent] : parentOf) {
    int at = parent;
    for (size_t steps = 0; at != 0; ++steps) {
      // The step limit catches a cycle the start only leads into. With 5 under 6, 6 under 7 and 7
      // under 6, the walk from 5 never meets 5 again and stops once steps exceeds 3.
      if (at == child || steps > parentOf.size()) return false;
      auto it = parentOf.find(at);
      if (it == parentOf.end()) break;  // hangs under nothing: unreachable, not a cycle
      at = it->second;
    }
  }
  return true;
}

bool IsRemoteDevKnown(const char* ip, const char* mac, intptr_t loginId, bool bLocal, const char* localMac,
                      const VssNodeList& servers, const DevInfoList& devices) {
  if (!ip || !mac || !*ip || !*mac) return false;
  // Entries carrying this machine's own address count as known, so its devices do not come back
  // through a peer.
  if (localMac && std::strcmp(mac, localMac) == 0) return true;
  for (const _VSS_NODE_INFO& server : servers) {
    // The server being merged is passed over, or its old list would hide every entry of its new
    // one.
    if (server.lLoginHandle == loginId || !server.pDevList) continue;
    for (const _VSS_DEV_INFO& entry : *server.pDevList)
      if (Same(entry.item.szIP, ip, sizeof entry.item.szIP) && Same(entry.item.szMac, mac, sizeof entry.item.szMac))
        return true;
  }
  // Local devices are compared by IP address alone.
  if (bLocal)
    for (const DevInfo& dev : devices)
      if (std::strcmp(dev.IPAddr, ip) == 0) return true;
  return false;
}

namespace {

// Type 1 matches on address and MAC, types 0 and 4 on the name as well; other types have no
// partner and start afresh.
bool IsPartner(const _RELK_DEV_ITEM& old, const _RELK_DEV_ITEM& now) {
  if (!Same(old.szIP, now.szIP, sizeof old.szIP) || !Same(old.szMac, now.szMac, sizeof old.szMac)) return false;
  if (old.nType == 1) return true;
  return (old.nType == 0 || old.nType == 4) && Same(old.szName, now.szName, sizeof old.szName);
}

}  // namespace

bool MergeRemoteList(_VSS_NODE_INFO& server, const _RELK_DEV_ITEM* items, int count, bool bLocal, const char* localMac,
                     const VssNodeList& servers, const DevInfoList& devices,
                     const std::function<void(_VSS_DEV_INFO&)>& stopWatch) {
  const bool first = server.pDevList == nullptr;
  auto fresh = std::make_unique<std::list<_VSS_DEV_INFO>>();
  const intptr_t known = first ? 0 : server.lLoginHandle;
  for (int i = 0; i < count; ++i) {
    _RELK_DEV_ITEM item = items[i];
    // Terminated before the check below, which compares the MAC as a C string.
    TerminateItem(item);
    if (IsRemoteDevKnown(item.szIP, item.szMac, known, bLocal, localMac, servers, devices)) continue;
    _VSS_DEV_INFO entry{};
    entry.item = item;
    fresh->push_back(entry);
  }
  if (!first) {
    std::set<const _VSS_DEV_INFO*> partnered;
    for (_VSS_DEV_INFO& now : *fresh) {
      for (_VSS_DEV_INFO& old : *server.pDevList) {
        if (!IsPartner(old.item, now.item)) continue;
        // The state known here wins over the one in the received list, and the player moves on
        // with its entry.
        now.item.nState = old.item.nState;
        now.pPlayer = old.pPlayer;
        partnered.insert(&old);
        break;
      }
    }
    // Has to run before the delete: an old entry without a partner holds the last link to its
    // player in this list.
    for (_VSS_DEV_INFO& old : *server.pDevList)
      if (old.pPlayer && !partnered.count(&old) && stopWatch) stopWatch(old);
    delete server.pDevList;
  }
  // The server now owns the list through a raw pointer, and the next merge deletes it.
  server.pDevList = fresh.release();
  return first;
}

bool ApplyRemoteState(int reported, int& state, bool& stopWindow) {
  // Cleared first, so an unknown report returns with no stop asked for and the state unchanged.
  stopWindow = false;
  const int before = state;
  switch (reported) {
    case 0:
      stopWindow = state == 2 || state == 4;
      state = 0;
      break;
    case 1:
      // Only raises 0 to 1; any other state is kept.
      if (state == 0) state = 1;
      break;
    case 2: state = state == 2 ? 4 : 3; break;
    // State 4 goes back to 2, so it is not lost to the plain state 1 that 0 and 3 end in.
    case 3: state = (state == 4 || state == 2) ? 2 : 1; break;
    default: return false;
  }
  return state != before || stopWindow;
}

}  // namespace kavo::relay

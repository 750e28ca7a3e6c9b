// The main window as the relay SDK's message window: the peer check, the
// device list served to peers, live video served to peers, and the client
// side of the relay servers it is logged into (their lists, videos, states,
// alarms and lost logins). Every SDK block is returned on every path.
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "app/CLiveHost.h"
#include "app/CLoginDlg.h"
#include "app/CLumoraDlg.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/WindowMessages.h"
#include "devices/CDeviceListDlg.h"
#include "devices/CSettingDevInfoDlg.h"
#include "live/CRtspEvents.h"
#include "live/CVideoManagerDlg.h"
#include "live/CVideoWnd.h"
#include "live/CVssPlayer.h"
#include "live/LiveControls.h"
#include "live/LiveMessages.h"
#include "live/StreamUrl.h"
#include "platform/CRelkRelaySession.h"
#include "platform/ForwardService.h"
#include "platform/RelayDevList.h"
#include "platform/VssLogins.h"
#include "playback/CSearchRecDlg.h"
#include "ptz/CPTZDlg.h"
#include "sdk/pulvex/IPulvexCtrl.h"
#include "sdk/relk/Relk.h"
#include "settings/CForwardDlg.h"
#include "settings/CSysSettingDlg.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CResMsgDlg.h"

namespace {

using kavo::relay::SplitDevKey;

// Returns SDK blocks however a handler leaves.
struct BlockGuard {
  void* block;
  // 1 for the message block itself, 2 for a buffer that hangs from it, such as the pItems of a
  // device list.
  int kind;
  // A null block is skipped. The struct can be copied, and two copies would return the same block
  // twice, so keep each guard in the scope that made it.
  ~BlockGuard() {
    if (block) Relk_Delete(block, kind);
  }
};

// The user pointer is the raw player given at registration. Whoever deletes a player must
// unregister it first, as OnRelkLoginLost does, or a late frame would reach freed memory. A null
// player drops the frame.
int RealDataCallback(int, int, int, int media, const BYTE* data, int length, const _FRAME_INFO* info, void* user) {
  if (auto* player = static_cast<CVssPlayer*>(user)) player->InputData(media, data, length, info);
  return 1;
}

// Compares the first seven characters with their case: "Channel-3" passes, "channel-3" does not.
bool NameBeginsChannel(const char* name) { return std::strncmp(name, "Channel", 7) == 0; }

// Finds the local record a peer's key and channel name (video rule).
DevInfo* FindServedDevice(const std::string& ip, int channel, bool needOnline, bool closing) {
  // The result points into g_lstDevInfo, so the caller holds g_csDevInfo for as long as it uses
  // it. A close request passes needOnline as false, because a device that went offline meanwhile
  // must still be released.
  for (DevInfo& dev : g_lstDevInfo) {
    if (ip != dev.IPAddr || (needOnline && !dev.Online)) continue;
    // Types other than 0 and 4 are found by address alone. The two numbered types share one
    // address between several records, so the channel has to match as well.
    if (dev.DevType != 0 && dev.DevType != 4) return &dev;
    // A type 4 record is recognised by its current channel when a video opens, but by its name
    // when one closes.
    const bool numbered = dev.DevType == 0 || (closing ? NameBeginsChannel(dev.DevName) : dev.CurNVRChannel != 0);
    if (numbered && kavo::relay::NumberAfterLastDash(dev.DevName) == channel) return &dev;
  }
  return nullptr;
}

// The counterpart of FindServedDevice for the lists of relay servers: the key must match first,
// and for types 0 and 4 the channel too.
bool ServerEntryMatches(const _VSS_DEV_INFO& entry, const char* key, int channel) {
  if (kavo::relay::DevKey(entry.item) != key) return false;
  const _RELK_DEV_ITEM& it = entry.item;
  if (it.nType != 0 && it.nType != 4) return true;
  if (it.nType == 4) return NameBeginsChannel(it.szName) && kavo::relay::NumberAfterLastDash(it.szName) == channel;
  // The channel of a type 0 entry is the last character of its name less '0', so "Cam-3" answers
  // to channel 3. An empty name matches nothing, and strnlen keeps the read inside the field.
  const size_t n = strnlen(it.szName, sizeof it.szName);
  return n && it.szName[n - 1] - '0' == channel;
}

// What this client's own peers are told of a server's devices: each one's
// state when the server's list comes (online, recording), offline when the
// server is lost. Types 1, 0 and 4 named "Channel..." are reported.
void ReportServerDevices(const std::list<_VSS_DEV_INFO>& list, bool lost) {
  for (const _VSS_DEV_INFO& entry : list) {
    const _RELK_DEV_ITEM& item = entry.item;
    int channel = 0;
    // Type 1 goes on with channel 0; types 0 and 4 take the number from the name. Whatever else
    // the list holds, such as its nodes, is passed over.
    if (item.nType == 0 || (item.nType == 4 && NameBeginsChannel(item.szName)))
      channel = kavo::relay::NumberAfterLastDash(item.szName);
    else if (item.nType != 1) continue;
    const std::string key = kavo::relay::DevKey(item);
    const bool online = !lost && item.nState != 0;
    Relk_ReportDeviceState(key.c_str(), channel, online ? 1 : 0);
    // Recording is told as a second report after the online one: state 3 sends 1 and then 2, state
    // 1 sends only 1, and a lost server sends only 0.
    if (online && (item.nState == 3 || item.nState == 4)) Relk_ReportDeviceState(key.c_str(), channel, 2);
  }
}

// Copies the plain items without the players and other local data of the entries, as a snapshot to
// compare after a merge. A server without a list gives an empty vector.
std::vector<_RELK_DEV_ITEM> ItemsOf(const std::list<_VSS_DEV_INFO>* list) {
  std::vector<_RELK_DEV_ITEM> items;
  if (list)
    for (const _VSS_DEV_INFO& entry : *list) items.push_back(entry.item);
  return items;
}

// Compares raw bytes in list order, so a changed order or differing bytes behind a string's end
// count as a change too. The empty test keeps memcmp away from a null pointer.
bool SameItems(const std::vector<_RELK_DEV_ITEM>& a, const std::vector<_RELK_DEV_ITEM>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

// Takes no lock of its own. Null means that the login is not listed, for instance because it was
// lost while a message for it was still waiting.
_VSS_NODE_INFO* FindServer(intptr_t login) {
  for (_VSS_NODE_INFO& node : g_lstVssNode)
    if (node.lLoginHandle == login) return &node;
  return nullptr;
}

// The first entry of any server's list that a key and channel name, with its server.
_VSS_DEV_INFO* FindServerEntry(const char* key, int channel, const _VSS_NODE_INFO** serverOut) {
  // Servers are searched in list order and the first match wins. serverOut is written only on a
  // match, so callers set it to null beforehand.
  for (_VSS_NODE_INFO& server : g_lstVssNode) {
    // A server that has just logged in is listed without a device list until its first answer
    // comes.
    if (!server.pDevList) continue;
    for (_VSS_DEV_INFO& e : *server.pDevList)
      if (ServerEntryMatches(e, key, channel)) {
        if (serverOut) *serverOut = &server;
        return &e;
      }
  }
  return nullptr;
}

}  // namespace

int CLumoraDlg::RelkRealData(int stream, int channel, int word3, int media, const BYTE* data, int length,
                             const _FRAME_INFO* info, void* user) {
  return RealDataCallback(stream, channel, word3, media, data, length, info, user);
}

// Tells the SDK which login leads to the client that owns a key. 0 means that no server is to be
// asked: the key is malformed, names this client itself, or belongs to a client no server lists.
intptr_t CLumoraDlg::RelkGetUserIdCallback(const char* key, int, int, void* user) {
  const auto* dlg = static_cast<const CLumoraDlg*>(user);
  std::string mac, ip;
  if (!dlg || !key || !SplitDevKey(key, mac, ip) || mac == dlg->m_szLocalMac) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_csVssNode);
  for (const _VSS_NODE_INFO& server : g_lstVssNode) {
    if (!server.pDevList) continue;
    // Only nodes at the top level (parent 0) are compared, and only by MAC; the address half of
    // the key plays no part here.
    for (const _VSS_DEV_INFO& entry : *server.pDevList)
      if (entry.item.nParentId == 0 && mac == entry.item.szMac) return server.lLoginHandle;
  }
  return 0;
}

// A server whose own list holds a server node at the top level would make
// the chain longer than this client serves (or close a loop): the same
// depth that refuses peers refuses carrying their requests on.
int CLumoraDlg::RelkForwardGuardCallback(intptr_t login, void* user) {
  // 1 lets a peer's request pass on to this server, 0 refuses it. An unknown login or a server
  // whose list has not come yet is refused, since its depth cannot be judged.
  if (!user) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_csVssNode);
  const _VSS_NODE_INFO* server = FindServer(login);
  if (!server || !server->pDevList) return 0;
  int counter = 1;
  if (!kavo::relay::IsVssTreeTooDeep(*server->pDevList, 0, counter)) return 1;
  WriteLog(3, "CLumoraDlg::RelkForwardGuardCallback(): %s serves a chain of servers, a peer's request is refused",
           server->IPAddr);
  return 0;
}

// Must accept each message that OnRelayMessage handles: a new one outside the SDK's range has to
// be added here as well as to the switch.
bool CLumoraDlg::IsRelayMessage(UINT msg) {
  return (msg >= WM_RELK_FIRST && msg <= WM_RELK_LAST) || msg == WM_VSS_LOGIN_OK || msg == WM_VSS_LOGIN_FAILED ||
         IsServingMessage(msg);
}

LRESULT CLumoraDlg::OnRelayMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The serving handlers are asked first, and -1 means "not mine". A handler that took a message
  // must therefore not return -1, or the switch below would handle the same blocks a second time.
  const LRESULT served = OnServingMessage(msg, wParam, lParam);
  if (served != -1) return served;
  // For most messages wParam carries an SDK block. Its ownership passes to the handler called, or
  // the case itself returns it.
  void* block = reinterpret_cast<void*>(wParam);
  switch (msg) {
    case WM_RELK_CHECK_USER: {
      auto* request = MsgPayload<RelkCheckUserRequest>(lParam);
      const LRESULT result = OnRelkCheckUser(request->szUser, request->szPassword);
      // The verdict goes back through the request as well as through the return value.
      RelkAnswerCheckUser(request, result);
      return result;
    }
    case WM_RELK_LOGIN_LOST: return OnRelkLoginLost(lParam);
    case WM_RELK_LOGIN_REFUSED: {
      // The address text lies in the block, so the guard must outlive the call; the return value
      // is computed before the block goes back.
      BlockGuard guard{block, 1};
      return OnRelkLoginRefused(static_cast<const char*>(block), static_cast<int>(lParam));
    }
    case WM_RELK_REQ_DEVICE_LIST: return OnRelkReqDeviceList(lParam);
    case WM_RELK_RSP_DEVICE_LIST: return OnRelkRspDeviceList(static_cast<_RELK_DEVLIST_RSP*>(block), lParam);
    case WM_RELK_DEVICE_STATE: return OnRelkDeviceState(static_cast<_RELK_KEY_REQ*>(block), lParam);
    case WM_RELK_ALARM_INFO:
      return OnRelkAlarmInfo(static_cast<_RELK_KEY_REQ*>(block), reinterpret_cast<_DEV_ALARM_INFO*>(lParam));
    case WM_RELK_DEVICE_LIST_UPDATED: Relk_InviteDeviceList(lParam); return 0;
    case WM_RELK_REQ_DEVICE_VIDEO: return OnRelkReqDeviceVideo(static_cast<_RELK_VIDEO_REQ*>(block), lParam);
    case WM_RELK_RSP_DEVICE_VIDEO: return OnRelkRspDeviceVideo(static_cast<_RELK_VIDEO_RSP*>(block), lParam);
    case WM_RELK_REQ_CLOSE_VIDEO:
      return OnRelkReqCloseVideo(static_cast<_RELK_KEY_REQ*>(block), static_cast<int>(lParam));
    case WM_RELK_VIDEO_ENDED: return OnRelkVideoEnded(static_cast<_RELK_VIDEO_END*>(block));
    case WM_RELK_RSP_PRESET_LIST: return OnRelkRspPresetList(static_cast<_RELK_PRESET_BLOCK*>(block));
    case WM_RELK_REQ_PTZ_DIRECTION: return OnRelkReqPtzDirection(static_cast<_RELK_PTZ_REQ*>(block));
    case WM_RELK_REQ_PRESET_LIST: return OnRelkReqPresetList(static_cast<_RELK_KEY_REQ*>(block));
    case WM_RELK_REQ_PTZ_PRESET: return OnRelkReqPtzPreset(static_cast<_RELK_PRESET_BLOCK*>(block));
    case WM_RELK_REQ_PTZ_ADVANCE: return OnRelkReqPtzAdvance(static_cast<_RELK_PTZ_REQ*>(block));
    case WM_VSS_LOGIN_OK: return OnVssLoginOk(reinterpret_cast<_VSS_NODE_INFO*>(wParam), lParam);
    case WM_VSS_LOGIN_FAILED: return OnVssLoginFailed(reinterpret_cast<_VSS_NODE_INFO*>(wParam));
    case WM_RELK_RSP_REPLAY_SEARCH:
      // The page gets the answer first and must copy what it keeps, because the block is returned
      // right after. It has to cope with a null answer too.
      if (m_pSearchRecDlg) m_pSearchRecDlg->OnReplaySearchResponse(static_cast<_RELK_SEARCH_RSP*>(block));
      if (auto* answer = static_cast<_RELK_SEARCH_RSP*>(block)) {
        // The text goes first: its pointer is stored in the answer and is gone once the answer is
        // returned.
        if (answer->pText) Relk_Delete(answer->pText, 2);
        Relk_Delete(answer, 1);
      }
      return 0;
    case WM_RELK_RSP_REPLAY_START:
      if (m_pSearchRecDlg) m_pSearchRecDlg->OnReplayStartResponse(static_cast<_RELK_REPLAY_START_RSP*>(block));
      if (block) Relk_Delete(block, 1);
      return 0;
    case WM_RELK_REPLAY_STOPPED:
      if (auto* notice = static_cast<_RELK_FILE_NOTICE*>(block)) {
        // Copied with a bounded length, as the path may fill its whole field without a terminator.
        const std::string file(notice->szPath, strnlen(notice->szPath, sizeof notice->szPath));
        if (m_pSearchRecDlg) m_pSearchRecDlg->OnReplayStop(file.c_str());
        Relk_Delete(notice, 1);
      }
      return 0;
    case WM_RELK_RSP_DLOAD_START:
      // A refused start ends the download as its stop notice does.
      if (auto* answer = static_cast<_RELK_DLOAD_START_RSP*>(block)) {
        const std::string file(answer->szPath, strnlen(answer->szPath, sizeof answer->szPath));
        // A result of 0 means the download is running, so there is nothing to tell the page.
        if (answer->nResult != 0 && m_pSearchRecDlg) m_pSearchRecDlg->OnDownloadStop(file.c_str());
        Relk_Delete(answer, 1);
      }
      return 0;
    case WM_RELK_DLOAD_STOPPED:
      if (auto* notice = static_cast<_RELK_FILE_NOTICE*>(block)) {
        const std::string file(notice->szPath, strnlen(notice->szPath, sizeof notice->szPath));
        // The second argument is true only when the server was lost, which lets the page tell this
        // from an ordinary stop.
        if (m_pSearchRecDlg)
          m_pSearchRecDlg->OnDownloadStop(file.c_str(), NoticeReason(*notice) == kRelkNoticeServerLost);
        Relk_Delete(notice, 1);
      }
      return 0;
    case WM_RELK_RSP_REPLAY_SEARCH_BYDATE:
      if (auto* answer = static_cast<_RELK_DATE_SEARCH_RSP*>(block)) {
        const std::string key(answer->szKey, strnlen(answer->szKey, sizeof answer->szKey));
        // szMap points into the block, so the block is returned only after the page is done with
        // it.
        if (m_pSearchRecDlg)
          m_pSearchRecDlg->OnReplaySearchByDateResponse(key.c_str(), answer->nChannel, answer->szMap, answer->nYear,
                                                        answer->nMonth, answer->nDay);
        Relk_Delete(answer, 1);
      }
      return 0;
    case WM_RELK_REPLAY_STOPPED_BYDATE:
      if (auto* notice = static_cast<_RELK_DATE_NOTICE*>(block)) {
        const std::string key(notice->szKey, strnlen(notice->szKey, sizeof notice->szKey));
        if (m_pSearchRecDlg) m_pSearchRecDlg->OnReplayByDateStop(key.c_str(), notice->nChannel);
        Relk_Delete(notice, 1);
      }
      return 0;
    // A new message in the SDK's range whose wParam is not a block of kind 1 needs a case of its
    // own, or it would be returned wrongly here.
    default:
      // Answers this client does not use (the record search page takes the
      // platform's recordings answers): their blocks are only returned.
      if (block) Relk_Delete(block, 1);
      return 0;
  }
}

// ------------------------------------------------------------------ serving

LRESULT CLumoraDlg::OnRelkCheckUser(const char* user, const char* password) {
  // Peers are checked against the name and password of the user now logged in here, and against
  // the servers this client is logged into.
  const LRESULT verdict = kavo::relay::CheckPeerUser(user, password, g_szCurUserName, g_szCurUserPwd, g_lstVssNode);
  if (verdict == kRelkLoginChainTooLong) ShowChainRefusal(kavo::relay::ServerServingAChain(g_lstVssNode));
  // An accepted peer proves that the chain is gone: the notice is cleared, and a later refusal is
  // shown again.
  if (verdict == kRelkLoginAccepted && m_bChainRefusalShown) {
    m_bChainRefusalShown = false;
    if (m_pSysSettingDlg && m_pSysSettingDlg->m_pForward) m_pSysSettingDlg->m_pForward->ShowRefusal(QString());
  }
  return verdict;
}

void CLumoraDlg::ShowChainRefusal(const _VSS_NODE_INFO* server) {
  // Peers may try again and again; the flag keeps the log and the notice to one entry until a peer
  // is accepted.
  if (!server || m_bChainRefusalShown) return;
  m_bChainRefusalShown = true;
  WriteLog(3,
           "CLumoraDlg::OnRelkCheckUser(): peers are refused: the relay server %s (%s:%d) this client is logged into "
           "serves further relay servers (a chain longer than one relaying server, or a loop)",
           server->DevName, server->IPAddr, server->nPort);
  // The settings dialog may not exist yet. The log entry above is written either way.
  if (m_pSysSettingDlg && m_pSysSettingDlg->m_pForward)
    m_pSysSettingDlg->m_pForward->ShowRefusal(LoadString(9861).arg(kavo::FromGbk(server->DevName)));
}

LRESULT CLumoraDlg::OnRelkLoginRefused(const char* ip, int port) {
  if (!ip || m_bExit) return 0;
  // Named as the operator entered it (the first login has not queued it for a new one yet).
  std::string name = ip;
  kavo::relay::VssServerRecords servers;
  kavo::relay::ReadVssInfo(servers);
  bool exact = false;
  // The first record with the right port gives a provisional name, and a later one that also has
  // the address replaces it. With records A and B on one port and the address of B, the name goes
  // from A to B and then stays.
  for (const _VSS_NODE_INFO& server : servers) {
    if (server.nPort != port || exact) continue;
    exact = std::strcmp(server.IPAddr, ip) == 0;
    if (exact || name == ip) name = server.DevName;  // by address and port, else by port (a name resolved)
  }
  ShowDevPageMessage(LoadString(9860).arg(kavo::FromGbk(name)));
  return 0;
}

LRESULT CLumoraDlg::OnRelkReqDeviceList(LPARAM requestId) {
  std::vector<_RELK_DEV_ITEM> items;
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    items = kavo::relay::BuildServedList(g_lstDevInfo, g_lstVssNode, m_szLocalMac,
                                         [](const DevInfo& dev) { return dev.IsRecording != 0; });
  }
  // Answered outside the lock from the finished copy. An empty list is answered too, with null and
  // 0, so the peer is not left waiting.
  Relk_RspDeviceList(0, requestId, items.empty() ? nullptr : items.data(), static_cast<int>(items.size()));
  return 0;
}

LRESULT CLumoraDlg::OnRelkReqDeviceVideo(_RELK_VIDEO_REQ* request, LPARAM requestId) {
  BlockGuard guard{request, 1};
  if (!request) return 1;
  std::string mac, ip;
  SplitDevKey(request->szKey, mac, ip);
  bool started = false;
  // Only keys with this client's own MAC are served here; anything else falls through to the
  // refusal below.
  if (!mac.empty() && mac == m_szLocalMac) {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    if (DevInfo* dev = FindServedDevice(ip, request->nChannel, true, false))
      started = StartRelayStream(dev, *request, requestId) != 0;
  }
  // Nothing is answered here on success: the request id goes with the feed instead. A refusal
  // carries neither video nor audio parameters.
  if (!started)
    Relk_RspDeviceVideo(1, request->szKey, request->nStream, request->nChannel, request->nWord3, requestId, nullptr,
                        nullptr);
  return 1;
}

// The caller holds g_csDevInfo. A record has two stream slots, and 0 is returned when either is
// missing, since the code below reads both without a test.
int CLumoraDlg::StartRelayStream(DevInfo* dev, const _RELK_VIDEO_REQ& request, LPARAM requestId) {
  if (!dev || !dev->pRtspEvent1 || !dev->pRtspEvent2) return 0;
  // While logged in to the server, a device with VisitMod 2 is reached by its serial number, so a
  // record without one cannot be opened.
  if (g_bLoginServer && dev->VisitMod == 2 && !dev->DevSN[0]) return 0;
  DevInfo* record = nullptr;
  for (DevInfo& d : g_lstDevInfo)
    if (std::strcmp(d.DevName, dev->DevName) == 0 && std::strcmp(d.DevId, dev->DevId) == 0) record = &d;
  if (!record) return 0;
  const std::string suffix = request.nStream == 0 ? "cif" : "";
  CRtspEvents* session = nullptr;
  // A stream of the wanted type that already runs is shared, so the device is not pulled once more
  // for each peer.
  for (CRtspEvents* s : {record->pRtspEvent1, record->pRtspEvent2})
    if (!session && s->m_lStreamId != 0 && s->m_nStreamType == request.nStream) session = s;
  if (!session) {
    // The first slot is used when it is idle, otherwise the second. The same choice decides below
    // whether StreamId1 or StreamId2 receives the id.
    const bool first = record->pRtspEvent1->m_lStreamId == 0;
    session = first ? record->pRtspEvent1 : record->pRtspEvent2;
    const StreamTarget target = BuildStreamUrl(*record, suffix);
    long id = 0;
    if (g_pPulvexCtrl) {
      id = target.bySerial ? g_pPulvexCtrl->AddStreamBySerial(record->DevSN, static_cast<uint16_t>(record->VideoPort),
                                                              target.name.c_str(), record->LoginName, record->LoginPsw,
                                                              record->RtpOverRtsp)
                           : g_pPulvexCtrl->AddStream(PullUrlOf(target).c_str(), record->LoginName, record->LoginPsw,
                                                      record->RtpOverRtsp);
    }
    // Also taken when there is no stream control at all, because id then keeps its 0.
    if (id <= 0) {
      // Nothing would ever answer the peer: it is refused at once.
      WriteLog(3, "CLumoraDlg::StartRelayStream(): open stream failed, DevName=%s", record->DevName);
      return 0;
    }
    (first ? record->StreamId1 : record->StreamId2) = static_cast<int32_t>(id);
    session->SetStreamInfo(id, request.nStream, 0, 0);
    session->m_nDevType = record->DevType;
  }
  {
    // A second peer's request is a feed of its own beside the first's: neither ends the other.
    std::lock_guard<std::recursive_mutex> lock(session->m_csLock);
    auto* relay = dynamic_cast<CRelkRelaySession*>(session->m_pRelaySession);
    // The relay session is made for the first peer; later peers only add a feed to it.
    if (!relay) {
      relay = new CRelkRelaySession(record);
      session->m_pRelaySession = relay;
    }
    // The feed carries the peer's link, because a later close request is matched by stream and
    // link.
    relay->AddFeed(request.szKey, request.nStream, request.nChannel, request.nWord3, requestId, request.nLink);
    session->m_bRelayActive = 1;
    session->m_bRelayRequested = 1;
  }
  std::snprintf(record->Resolution, sizeof record->Resolution, "%s", suffix.c_str());
  return 1;
}

// The closing peer's feeds end, no other peer's.
LRESULT CLumoraDlg::OnRelkReqCloseVideo(_RELK_KEY_REQ* request, int link) {
  if (!request) return 0;
  // What is needed is copied out first, so the block can go back before the early returns that
  // follow.
  const int stream = request->nStream, channel = request->nChannel;
  std::string mac, ip;
  SplitDevKey(request->szKey, mac, ip);
  Relk_Delete(request, 1);
  if (mac.empty() || mac != m_szLocalMac) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  // Offline records are included, and the closing name rule applies to type 4.
  DevInfo* dev = FindServedDevice(ip, channel, false, true);
  if (!dev) return 0;
  kavo::relay::DetachPeerFeeds(*dev, stream, link);
  return 0;
}

// Unlike a peer's close this names no stream or link: it goes over each local record, with the end
// of the service as the reason.
void CLumoraDlg::CloseAllRelaySessions() {
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  for (DevInfo& dev : g_lstDevInfo) kavo::relay::DetachRelays(dev, -1, true, RelayEnd::ServiceStopped);
}

// ------------------------------------------------------------------ relay servers

LRESULT CLumoraDlg::OnVssLoginOk(_VSS_NODE_INFO* node, LPARAM done) {
  // The node was allocated for this message and is deleted on each way out, so what outlives the
  // handler must be a copy.
  std::unique_ptr<_VSS_NODE_INFO> owned(node);
  // 1 marks the end of the login run, not a server. The login object is stopped before it is
  // deleted, so that its work does not go on in freed memory.
  if (done == 1) {
    if (m_pKavo2Login) {
      m_pKavo2Login->Stop();
      delete m_pKavo2Login;
      m_pKavo2Login = nullptr;
    }
    return 0;
  }
  if (done != 0 || !node) return 0;
  // A server is listed once; a second login of it replaces nothing.
  if (FindServer(node->lLoginHandle)) return 0;
  // A server enters the list only if its devices could be asked for; otherwise the login is
  // closed, so that no session stays open without an entry.
  if (Relk_InviteDeviceList(node->lLoginHandle) == 1) {
    _VSS_NODE_INFO copy = *node;
    // The copy starts without a device list, so it cannot share a list pointer with the node that
    // is about to be deleted.
    copy.pDevList = nullptr;
    std::lock_guard<std::recursive_mutex> lock(g_csVssNode);
    g_lstVssNode.push_back(copy);
  } else {
    Relk_LoginOut(node->lLoginHandle);
  }
  return 0;
}

LRESULT CLumoraDlg::OnVssLoginFailed(_VSS_NODE_INFO* node) {
  if (!node) return -1;
  std::unique_ptr<_VSS_NODE_INFO> owned(node);
  // The node is deleted when this handler returns, so the queue must take a copy and not keep the
  // pointer.
  kavo::relay::AddVssReLogin(node);
  return 0;
}

LRESULT CLumoraDlg::OnRelkRspDeviceList(_RELK_DEVLIST_RSP* list, intptr_t login) {
  BlockGuard blockGuard{list, 1};
  // pItems is read while the block is alive, and guards are destroyed in reverse order, so the
  // items go back before the block that points to them.
  BlockGuard itemsGuard{list ? list->pItems : nullptr, 2};
  if (!list) return 0;
  const bool bLocal = Relk_IsInnerIp(login);
  _VSS_NODE_INFO* server = FindServer(login);
  if (server) {
    // Checked before the merge, because walking a parent chain that loops would not end. A refused
    // list leaves the server's previous one in place.
    if (!kavo::relay::IsAcyclicList(list->pItems, list->nCount)) {
      WriteLog(3, "CLumoraDlg::OnRelkRspDeviceList(): the list of %s holds a cycle, refused", server->IPAddr);
      return 0;
    }
    bool first = false, changed = false;
    {
      // Devices first, then servers. Other code that needs both locks must keep this order, or two
      // threads could block each other.
      std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
      std::lock_guard<std::recursive_mutex> serversLock(g_csVssNode);
      // The merge changes the server's list in place, so the state before it has to be copied now.
      const std::vector<_RELK_DEV_ITEM> before = ItemsOf(server->pDevList);
      // The callback runs while both locks are held, and it reaches into the video windows. Such
      // work must not wait for another thread that needs one of the locks.
      first = kavo::relay::MergeRemoteList(*server, list->pItems, list->nCount, bLocal, m_szLocalMac, g_lstVssNode,
                                           g_lstDevInfo, [this](_VSS_DEV_INFO& entry) { StopKavo2Watch(entry); });
      changed = first || !SameItems(before, ItemsOf(server->pDevList));
    }
    // This client's peers see the server's devices as part of its own list:
    // a server back after a restart brings its devices' states with it.
    if (first) ReportServerDevices(*server->pDevList, false);
    // Peers answer a notification by asking for the list again, so an unchanged list is kept
    // quiet.
    if (changed) NotifyPeersOfListChange();
    RefreshDevTree();
    // The operator is told once, with the first list, and not at each later update.
    if (first) ShowDevPageMessage(LoadString(1067));
    return 0;
  }
  // The answer of a server no longer listed is dropped; the guards return its blocks.
  RefreshDevTree();
  return 0;
}

// Not while a server serves a chain: this client refuses new peers then, and
// two clients logged into each other would otherwise ask each other's
// growing lists for ever.
void CLumoraDlg::NotifyPeersOfListChange() {
  // The mutex is recursive, so a caller that already holds it may call this.
  std::lock_guard<std::recursive_mutex> lock(g_csVssNode);
  if (!kavo::relay::ServerServingAChain(g_lstVssNode)) Relk_NotifyUpdateDeviceList();
}

void CLumoraDlg::ShowDevPageMessage(const QString& text) {
  if (m_pCfgManagerDlg && m_pCfgManagerDlg->m_pSettingDevInfoDlg)
    if (CResMsgDlg* box = m_pCfgManagerDlg->m_pSettingDevInfoDlg->MsgDlg()) box->ShowMessage(text, 2, 0);
}

void CLumoraDlg::StopKavo2Watch(_VSS_DEV_INFO& entry) {
  WriteLog(6, "CLumoraDlg::StopKavo2Watch(): Begin...");
  auto stopFirst = [&](CVideoManagerDlg* mgr) {
    // A null manager ends the loop at once. At most one window per manager is stopped, the first
    // whose item has the same name and MAC.
    for (int i = 0; mgr && i < CVideoManagerDlg::kWndCount; ++i) {
      CVideoWnd* w = mgr->m_pVideoWnd[i];
      if (!w || !w->m_bVssOpen) continue;
      if (std::strncmp(w->m_VssDevInfo.item.szName, entry.item.szName, sizeof entry.item.szName) != 0 ||
          std::strncmp(w->m_VssDevInfo.item.szMac, entry.item.szMac, sizeof entry.item.szMac) != 0)
        continue;
      w->StopVssWatch();
      return;
    }
  };
  stopFirst(m_pVideoManagerDlg);
  // Each extension screen has its own manager and is searched separately from the main window.
  for (ExtScreenInfo& ext : m_lstExtScreen) stopFirst(ext.pVideoMgr);
  WriteLog(6, "CLumoraDlg::StopKavo2Watch(): End.");
}

LRESULT CLumoraDlg::OnRelkRspDeviceVideo(_RELK_VIDEO_RSP* answer, LPARAM refusal) {
  BlockGuard guard{answer, 1};
  if (!answer) return 0;
  const _VSS_NODE_INFO* server = nullptr;
  _VSS_DEV_INFO* entry = FindServerEntry(answer->szKey, answer->nChannel, &server);
  // An answer without a video and an audio codec is a refusal. Only the one for a reached limit is
  // told, and only when the item is still listed, as its name is needed for the text.
  if (!answer->video.szCodec[0] && !answer->audio.szCodec[0]) {
    if (refusal == kRelkVideoLimitReached && entry) TellVideoLimit(*server, *entry);
    return 0;
  }
  if (!entry) return 0;
  // A missing half is passed on as null, so a stream with only video or only audio still opens.
  const _VIDEO_PARAM* video = answer->video.szCodec[0] ? &answer->video : nullptr;
  const _AUDIO_PARAM* audio = answer->audio.szCodec[0] ? &answer->audio : nullptr;
  // A running tour that stands on this item shows it in its own window.
  const std::string tourKey = PlatformPatrolKey(entry->item);
  std::vector<CVideoManagerDlg*> tourManagers;
  // The extension screens come before the main window, so a tour running there is found first.
  for (ExtScreenInfo& ext : m_lstExtScreen) tourManagers.push_back(ext.pVideoMgr);
  tourManagers.push_back(m_pVideoManagerDlg);
  for (CVideoManagerDlg* mgr : tourManagers) {
    int wnd = -1;
    if (mgr && mgr->FindPatrolWnd(tourKey.c_str(), &wnd)) {
      mgr->AddVssWatchAt(wnd, entry, answer->nStream, answer->nChannel, video, audio);
      return 0;
    }
  }
  CVideoManagerDlg* target = m_pVideoManagerDlg;
  // The main window is the default. If it is full, or the operator asked for an extension screen,
  // the first extension manager with a free window takes over. If there is none, the video goes to
  // the selected window of the main screen after all.
  if (!m_pVideoManagerDlg || !m_pVideoManagerDlg->HasFreeWnd() || m_bVssToExtScreen) {
    if (g_nMonitorMode)
      for (ExtScreenInfo& ext : m_lstExtScreen)
        if (ext.pVideoMgr && ext.pVideoMgr->HasFreeWnd()) {
          target = ext.pVideoMgr;
          break;
        }
    // The request for an extension screen holds for one video and is used up even if no such
    // screen had room.
    m_bVssToExtScreen = 0;
  }
  if (target) target->AddVssWatch(target->m_nSelWnd, entry, answer->nStream, answer->nChannel, video, audio);
  return 0;
}

// A relay server ended a video shown here: the window lets it go and says why.
// The server forwards as many videos as its limit allows: the operator who
// asked for one more is told which and why, else the window stays black
// without a word.
void CLumoraDlg::TellVideoLimit(const _VSS_NODE_INFO& server, const _VSS_DEV_INFO& entry) {
  WriteLog(3,
           "CLumoraDlg::OnRelkRspDeviceVideo(): %s of the relay server %s (%s:%d) was not opened: the server forwards "
           "as many videos as its limit allows",
           entry.item.szName, server.DevName, server.IPAddr, server.nPort);
  // Both names go into one arg() call, which fills the places in a single pass: a "%2" inside a
  // device name is not taken for a place.
  if (m_pVideoManagerDlg && m_pVideoManagerDlg->m_pMsgDlg)
    m_pVideoManagerDlg->m_pMsgDlg->ShowNotice(
        LoadString(kVideoLimitText).arg(kavo::FromGbk(entry.item.szName), kavo::FromGbk(server.DevName)));
}

LRESULT CLumoraDlg::OnRelkVideoEnded(_RELK_VIDEO_END* notice) {
  BlockGuard guard{notice, 1};
  if (!notice || m_bExit) return 0;
  const std::string key(notice->szKey, strnlen(notice->szKey, sizeof notice->szKey));
  const UINT why = notice->nReason == kRelkEndServiceStopped ? CVideoWnd::kVssServiceStoppedText
                                                             : CVideoWnd::kVssStreamStoppedText;
  // There is no early exit: the same video may be open in several windows or on several screens,
  // and each of them is ended.
  for (CVideoManagerDlg* mgr : VideoManagers())
    for (int i = 0; mgr && i < CVideoManagerDlg::kWndCount; ++i) {
      CVideoWnd* w = mgr->m_pVideoWnd[i];
      // Stream and channel must match too, so another stream of the same device goes on playing.
      if (w && w->m_bVssOpen && kavo::relay::DevKey(w->m_VssDevInfo.item) == key &&
          w->m_nVssStreamType == notice->nStream && w->m_nVssContext == notice->nChannel)
        w->EndVssWatch(why);
    }
  return 0;
}

// The main manager comes first. Entries may be null, so callers test each one.
std::vector<CVideoManagerDlg*> CLumoraDlg::VideoManagers() const {
  std::vector<CVideoManagerDlg*> managers{m_pVideoManagerDlg};
  for (const ExtScreenInfo& ext : m_lstExtScreen) managers.push_back(ext.pVideoMgr);
  return managers;
}

LRESULT CLumoraDlg::OnRelkLoginLost(intptr_t login) {
  if (m_bExit) return 0;
  auto it = g_lstVssNode.begin();
  while (it != g_lstVssNode.end() && it->lLoginHandle != login) ++it;
  if (it == g_lstVssNode.end()) return 0;
  // Queued while the node still exists. The node is erased below, so the queue must hold a copy.
  kavo::relay::AddVssReLogin(&*it);
  // The record search page hears of the loss before the server and its items disappear.
  if (m_pSearchRecDlg) m_pSearchRecDlg->OnPlatformServerLost(login);
  if (std::list<_VSS_DEV_INFO>* list = it->pDevList) {
    // Every manager's windows let go of the server's streams, not only the main screen's.
    for (CVideoManagerDlg* mgr : VideoManagers()) {
      for (int i = 0; mgr && i < CVideoManagerDlg::kWndCount; ++i) {
        CVideoWnd* w = mgr->m_pVideoWnd[i];
        if (!w || !w->m_bVssOpen) continue;
        for (_VSS_DEV_INFO& entry : *list) {
          if (kavo::relay::DevKey(entry.item) != kavo::relay::DevKey(w->m_VssDevInfo.item)) continue;
          // The player's frames stop before it goes: unregistered under the window's stream and channel.
          Relk_SetRealDataCallback(nullptr, kavo::relay::DevKey(entry.item).c_str(), w->m_nVssStreamType,
                                   w->m_nVssContext, nullptr);
          w->ClearVssWatchInfo();
          // The pointer is cleared after the delete because a second window may show the same
          // entry and would otherwise delete the player again.
          if (entry.pPlayer) {
            entry.pPlayer->Close();
            delete entry.pPlayer;
            entry.pPlayer = nullptr;
          }
        }
      }
    }
    // The offline reports read the items, so they come before the list is deleted.
    ReportServerDevices(*list, true);
    // Deleting and clearing happen under one lock, so code that takes it finds either the full
    // list or null, not a dangling pointer.
    std::lock_guard<std::recursive_mutex> lock(g_csVssNode);
    delete list;
    it->pDevList = nullptr;
  }
  // Must come before the erase, as it reads the server's name. This text marks the name with "%s",
  // which arg() would not fill.
  ShowDevPageMessage(LoadString(1068).replace("%s", kavo::FromGbk(it->DevName)));
  {
    std::lock_guard<std::recursive_mutex> lock(g_csVssNode);
    g_lstVssNode.erase(it);
  }
  NotifyPeersOfListChange();  // the server's node and devices leave the peers' lists too
  RefreshDevTree();
  return 0;
}

LRESULT CLumoraDlg::OnRelkDeviceState(_RELK_KEY_REQ* block, int state) {
  std::string mac, ip;
  // The key is split into copies first, so the block can go back before the exit test.
  if (block) SplitDevKey(block->szKey, mac, ip);
  if (block) Relk_Delete(block, 1);
  if (m_bExit || mac.empty()) return 0;
  for (_VSS_NODE_INFO& server : g_lstVssNode) {
    if (!server.pDevList) continue;
    for (_VSS_DEV_INFO& entry : *server.pDevList) {
      if (mac != entry.item.szMac || ip != entry.item.szIP) continue;
      bool stopWindow = false;
      // False means the report changes nothing for this item, so neither the windows nor the tree
      // are touched.
      if (!kavo::relay::ApplyRemoteState(state, entry.item.nState, stopWindow)) return 0;
      if (stopWindow && m_pVideoManagerDlg) {
        for (int i = 0; i < CVideoManagerDlg::kWndCount; ++i) {
          CVideoWnd* w = m_pVideoManagerDlg->m_pVideoWnd[i];
          if (w && w->m_bVssOpen && mac == w->m_VssDevInfo.item.szMac && ip == w->m_VssDevInfo.item.szIP) {
            w->StopVssWatch();
            entry.item.nState = 0;  // the window's stop must not bring it back online
            break;
          }
        }
      }
      RefreshDevTree();
      return 0;
    }
  }
  return 0;
}

LRESULT CLumoraDlg::OnRelkAlarmInfo(_RELK_KEY_REQ* key, _DEV_ALARM_INFO* info) {
  // The alarm list must copy what it keeps: both blocks are returned below, whether or not the
  // list exists.
  if (key && info && m_pAlarmListDlg) m_pAlarmListDlg->OnRemoteAlarmInfo(key->szKey, info);
  if (key) Relk_Delete(key, 1);
  if (info) Relk_Delete(info, 1);
  return 0;
}

LRESULT CLumoraDlg::OnRelkRspPresetList(_RELK_PRESET_BLOCK* answer) {
  BlockGuard guard{answer, 1};
  if (!answer || !m_pVideoManagerDlg) return 0;
  std::string mac, ip;
  SplitDevKey(answer->szKey, mac, ip);
  // The answer is used only if the selected window still shows the device it was asked for; the
  // operator may have chosen another meanwhile.
  CVideoWnd* w = m_pVideoManagerDlg->Wnd(m_pVideoManagerDlg->m_nSelWnd);
  if (!w || !w->m_bVssOpen || mac != w->m_VssDevInfo.item.szMac || ip != w->m_VssDevInfo.item.szIP) return 0;
  const _RELK_DEV_ITEM& item = w->m_VssDevInfo.item;
  const size_t n = strnlen(item.szName, sizeof item.szName);
  // Channels of a type 0 device share MAC and address, so the last digit of the name must also
  // fit: "Cam-3" takes only answers for channel 3.
  if (item.nType == 0 && (!n || item.szName[n - 1] - '0' != answer->nChannel)) return 0;
  // wParam 0 tells the panel the list came from a relay server, not a device.
  auto reply = std::make_unique<PtzResponseMsg>();
  // Copied because the guard returns the block before the panel handles the posted message.
  reply->text.assign(answer->szText, strnlen(answer->szText, sizeof answer->szText));
  if (m_pPTZDlg) PostOwnedMessage(m_pPTZDlg, WM_PTZ_RESPONSE, 0, std::move(reply));
  return 0;
}

// ------------------------------------------------------------------ logins and remote videos

void CLumoraDlg::VssReLoginThread() { kavo::relay::RunVssReLogin(this, m_bStopWorkers, s_vssReLoginPeriodMs); }

// The videos are gathered from the servers' lists, so this has to run before the servers are
// dropped.
void CLumoraDlg::SaveRemoteDevInfo() { kavo::relay::SaveRemoteVideos(g_lstVssNode); }

// Each saved video is asked for again by server and item; those whose server or device is not
// there now are passed over.
void CLumoraDlg::ReinviteRemoteVideos() {
  for (const kavo::relay::RemoteVideo& v : kavo::relay::ReadRemoteVideos())
    LoadRemoteDevInfo(v.parentIp.c_str(), v.parentPort, v.myIp.c_str(), v.mac.c_str(), v.devName.c_str());
}

void CLumoraDlg::LoadRemoteDevInfo(const char* parentIp, int parentPort, const char* myIp, const char* mac,
                                   const char* devName) {
  if (!parentIp || !myIp || !mac || !devName) return;
  for (_VSS_NODE_INFO& server : g_lstVssNode) {
    // A server without a list is skipped, so the lists must have arrived before this can find
    // anything.
    if (std::strcmp(server.IPAddr, parentIp) != 0 || server.nPort != parentPort || !server.pDevList) continue;
    for (_VSS_DEV_INFO& entry : *server.pDevList) {
      const _RELK_DEV_ITEM& item = entry.item;
      if (std::strcmp(item.szMac, mac) != 0 || std::strcmp(item.szIP, myIp) != 0 ||
          std::strcmp(item.szName, devName) != 0)
        continue;
      // Online and shown nowhere, whether or not the serving client records it.
      if (item.nState != 1 && item.nState != 3) return;
      const size_t n = strnlen(item.szName, sizeof item.szName);
      // Only a type 0 name that ends in a digit gives a channel: "Cam-3" gives 3, "Gate" gives 0,
      // and the other types ask for channel 0.
      const int channel = item.nType == 0 && n && item.szName[n - 1] >= '0' && item.szName[n - 1] <= '9'
                              ? item.szName[n - 1] - '0'
                              : 0;
      int stream = item.nDefStream;
      const int shown = m_pVideoManagerDlg ? m_pVideoManagerDlg->m_nWndCount : 0;
      // With automatic switching, a layout of 1, 4 or 6 windows asks for stream 1; other layouts
      // keep the item's default stream.
      if (g_nAutoSwitchStream && (shown == 1 || shown == 4 || shown == 6)) stream = 1;
      // This only asks for the video. The window is chosen when the answer reaches
      // OnRelkRspDeviceVideo.
      Relk_InviteDeviceVideo(server.lLoginHandle, kavo::relay::DevKey(item).c_str(), stream, channel);
      return;
    }
    // Address and port name one server, so the others are not searched when its list lacks the
    // device.
    return;
  }
}

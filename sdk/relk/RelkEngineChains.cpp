// Relay chains: a peer asks this client for a device of a server this client
// is logged into. The request goes on over that login, marked with the
// servers it has passed; the server's answers, frames and notices come back
// to the asking peer only. A video is invited once for all the peers that
// watch it and closed when the last of them goes; searches and sessions are
// named by the id sent on with them, so two peers never see each other's.
#include <algorithm>
#include <cstring>

#include "core/Log.h"
#include "sdk/relk/RelkEngine.h"
#include "sdk/relk/RelkEnginePeer.h"
#include "sdk/relk/RelkRecordWire.h"

namespace kavo::relk {

namespace {

constexpr size_t kMaxPresetKeys = 1024;  // devices whose relayed preset list is awaited at once

// Requests that name a device by their key and may be relayed.
bool IsRoutable(uint16_t type) {
  switch (type) {
    case WM_RELK_REQ_DEVICE_VIDEO:
    case WM_RELK_REQ_PTZ_DIRECTION:
    case WM_RELK_REQ_PRESET_LIST:
    case WM_RELK_REQ_PTZ_PRESET:
    case WM_RELK_REQ_PTZ_ADVANCE:
    case WM_RELK_REQ_REPLAY_SEARCH:
    case WM_RELK_REQ_REPLAY_SEARCH_BYDATE:
    case WM_RELK_REQ_REPLAY_START:
    case WM_RELK_REQ_DLOAD_START:
    case WM_RELK_REQ_REPLAY_START_BYDATE: return true;
    default: return false;
  }
}

// Every request block starts with the key (40 bytes) and two words; their
// sizes were checked before.
struct StreamName {
  std::string key;
  int32_t stream = 0, channel = 0;
};
StreamName NameOf(const std::string& body) {
  StreamName name;
  name.key.assign(body.data(), strnlen(body.data(), kRelkKeySize));
  std::memcpy(&name.stream, body.data() + 40, 4);
  std::memcpy(&name.channel, body.data() + 44, 4);
  return name;
}

// Answers that a server sends for a relayed search or session.
bool IsRecordAnswer(uint16_t type) {
  switch (type) {
    case WM_RELK_RSP_REPLAY_SEARCH:
    case WM_RELK_RSP_REPLAY_SEARCH_BYDATE:
    case WM_RELK_RSP_REPLAY_START:
    case WM_RELK_RSP_DLOAD_START:
    case WM_RELK_REPLAY_STOPPED:
    case WM_RELK_DLOAD_STOPPED:
    case WM_RELK_REPLAY_STOPPED_BYDATE:
    case kReplayData:
    case kReplayDateData:
    case kDloadData: return true;
    default: return false;
  }
}

bool EndsForward(uint16_t type) {
  return type == WM_RELK_RSP_REPLAY_SEARCH || type == WM_RELK_RSP_REPLAY_SEARCH_BYDATE ||
         type == WM_RELK_REPLAY_STOPPED || type == WM_RELK_DLOAD_STOPPED || type == WM_RELK_REPLAY_STOPPED_BYDATE;
}

std::string FailedVideoAnswer(const std::string& key, int stream, int channel) {
  return BodyOf(StreamBlock<_RELK_VIDEO_RSP>(key.c_str(), stream, channel));
}

template <class Block>
Block Copied(const std::string& request) {
  Block block{};
  std::memcpy(&block, request.data(), std::min(sizeof block, request.size()));
  return block;
}

// The stop a peer would send for its session, sent on for it when it goes.
std::pair<uint16_t, std::string> StopOf(uint16_t startType, const std::string& request) {
  if (startType == WM_RELK_REQ_REPLAY_START_BYDATE) {
    const auto req = Copied<_RELK_DATE_REQ>(request);
    _RELK_DATE_CTRL ctrl{};
    std::memcpy(ctrl.szKey, req.szKey, sizeof ctrl.szKey);
    ctrl.nChannel = req.nChannel;
    ctrl.nValue = 5;
    return {WM_RELK_REQ_REPLAY_CONTROL_BYDATE, BodyOf(ctrl)};
  }
  const auto req = Copied<_RELK_FILE_REQ>(request);
  _RELK_REPLAY_CTRL ctrl{};
  std::memcpy(ctrl.szKey, req.szKey, sizeof ctrl.szKey);
  ctrl.nWord40 = req.nWord40;
  ctrl.nWord44 = req.nWord44;
  ctrl.nValue = 5;
  std::memcpy(ctrl.szPath, req.szPath, sizeof ctrl.szPath);
  return {startType == WM_RELK_REQ_DLOAD_START ? WM_RELK_REQ_DLOAD_STOP : WM_RELK_REQ_REPLAY_CONTROL, BodyOf(ctrl)};
}

// What the peer is told of a relayed request whose server went away: the
// failure of a search, the end of a session.
std::pair<uint16_t, std::string> EndNoticeOf(uint16_t type, const std::string& request) {
  switch (type) {
    case WM_RELK_REQ_REPLAY_SEARCH: {
      const auto req = Copied<_RELK_SEARCH_REQ>(request);
      SearchAnswerHead head{};
      std::memcpy(head.szKey, req.szKey, sizeof head.szKey);
      head.nResult = 1;
      head.nStream = req.nStream;
      head.nSource = req.nSource;
      return {WM_RELK_RSP_REPLAY_SEARCH, BodyOf(head)};
    }
    case WM_RELK_REQ_REPLAY_SEARCH_BYDATE: {
      const auto req = Copied<_RELK_DATE_SEARCH_REQ>(request);
      _RELK_DATE_SEARCH_RSP rsp{};
      std::memcpy(rsp.szKey, req.szKey, sizeof rsp.szKey);
      rsp.nResult = 1;
      rsp.nChannel = req.nChannel;
      std::memset(rsp.szMap, 'C', sizeof rsp.szMap);
      rsp.nYear = req.nYear;
      rsp.nMonth = req.nMonth;
      rsp.nDay = req.nDay;
      return {WM_RELK_RSP_REPLAY_SEARCH_BYDATE, BodyOf(rsp)};
    }
    case WM_RELK_REQ_REPLAY_START_BYDATE: {
      const auto req = Copied<_RELK_DATE_REQ>(request);
      _RELK_DATE_NOTICE notice{};
      std::memcpy(notice.szKey, req.szKey, sizeof notice.szKey);
      notice.nChannel = req.nChannel;
      return {WM_RELK_REPLAY_STOPPED_BYDATE, BodyOf(notice)};
    }
    default: {
      const auto req = Copied<_RELK_FILE_REQ>(request);
      _RELK_FILE_NOTICE notice{};
      std::memcpy(notice.szKey, req.szKey, sizeof notice.szKey);
      notice.nWord40 = req.nWord40;
      notice.nWord44 = req.nWord44;
      std::memcpy(notice.szPath, req.szPath, sizeof notice.szPath);
      notice.szPath[kRelkPathSize - 1] = '\0';
      SetNoticeReason(notice, kRelkNoticeServerLost);
      return {type == WM_RELK_REQ_DLOAD_START ? WM_RELK_DLOAD_STOPPED : WM_RELK_REPLAY_STOPPED, BodyOf(notice)};
    }
  }
}

}  // namespace

size_t RelkEngine::ForwardCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  size_t feeds = 0;
  for (const auto& up : m_upstreams) feeds += up->feeds.size();
  return feeds + m_upstreams.size() + m_forwards.size();
}

// The login a peer's request goes on over, or 0 when this client serves it
// (or refuses it) itself.
intptr_t RelkEngine::RouteOf(const char* key, int stream, int channel, int hops) {
  // The callbacks read the window's server lists under their own lock: m_mutex is not held.
  std::lock_guard<std::mutex> routing(m_routeMutex);
  const intptr_t login = m_getUserId ? m_getUserId(key, stream, channel, m_getUserIdValue) : 0;
  if (login <= 0) return 0;
  if (hops >= kMaxForwardHops) {
    WriteLog(3, "Relk: a request for %s came through %d server(s) already and is not carried on", key, hops);
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_logins.count(login)) return 0;
  }
  if (m_forwardGuard && !m_forwardGuard(login, m_forwardGuardValue)) {
    WriteLog(3, "Relk: the server of %s serves a chain too deep: the request is not carried on", key);
    return 0;
  }
  return login;
}

bool RelkEngine::TryForward(uint32_t peerId, RelkFrame& frame, int hops) {
  if (frame.type == WM_RELK_REQ_CLOSE_VIDEO) return CloseForwardedVideo(peerId, frame);
  RecordAsk ask;
  const bool record = DescribeRecordRequest(frame.type, frame.body, ask);
  if (record && ask.what == RecordAsk::Control) return ForwardControl(peerId, frame, hops, ask);
  if (!IsRoutable(frame.type) || frame.body.size() < sizeof(_RELK_KEY_REQ)) return false;
  const StreamName name = NameOf(frame.body);
  const intptr_t login = RouteOf(name.key.c_str(), name.stream, name.channel, hops);
  if (!login) return false;  // the window serves it, or refuses it as another client's
  if (frame.type == WM_RELK_REQ_DEVICE_VIDEO) return ForwardVideo(peerId, frame, login, hops);
  if (record) return ForwardRecord(peerId, frame, login, hops, ask);
  std::lock_guard<std::mutex> lock(m_mutex);
  if (frame.type == WM_RELK_REQ_PRESET_LIST) {
    if (m_presetAskers.size() < kMaxPresetKeys || m_presetAskers.count(name.key)) {
      std::vector<uint32_t>& askers = m_presetAskers[name.key];
      if (askers.size() < static_cast<size_t>(kMaxPendingPerPeer)) askers.push_back(peerId);
    }
  }
  SendUpstream(login, frame.type, 0, frame.body, hops);  // commands have no answer
  return true;
}

bool RelkEngine::SendUpstream(intptr_t login, uint16_t type, uint32_t id, const std::string& body, int hops) {
  auto it = m_logins.find(login);
  return it != m_logins.end() &&
         it->second->link->Send(EncodeFrame(kForwarded, id, EncodeForwarded(hops + 1, type, body)));
}

bool RelkEngine::ForwardVideo(uint32_t peerId, const RelkFrame& frame, intptr_t login, int hops) {
  const StreamName name = NameOf(frame.body);
  std::lock_guard<std::mutex> lock(m_mutex);
  auto peer = m_peers.find(peerId);
  if (peer == m_peers.end()) return true;
  size_t used = m_relays.size();
  for (const auto& up : m_upstreams) used += up->feeds.size();
  auto up = FindUpstream(login, name.key, name.stream, name.channel);
  const bool invite = up == m_upstreams.end();
  const bool full = used >= static_cast<size_t>(m_videoCount);
  if (full || (invite && !SendUpstream(login, WM_RELK_REQ_DEVICE_VIDEO, 0, frame.body, hops))) {
    const uint32_t why = full ? kRelkVideoLimitReached : kRelkVideoRefused;
    peer->second->link->Send(
        EncodeFrame(WM_RELK_RSP_DEVICE_VIDEO, why, FailedVideoAnswer(name.key, name.stream, name.channel)));
    return true;
  }
  if (invite) {
    auto created = std::make_unique<Upstream>();
    created->login = login;
    created->key = name.key;
    created->stream = name.stream;
    created->channel = name.channel;
    m_upstreams.push_back(std::move(created));
    up = std::prev(m_upstreams.end());
  }
  Upstream::Feed feed{peerId};
  if ((*up)->open) {
    peer->second->link->Send(EncodeFrame(WM_RELK_RSP_DEVICE_VIDEO, 0, (*up)->answer));
    feed.answered = true;
  }
  (*up)->feeds.push_back(feed);
  return true;
}

// A peer's close ends its own feeds of that stream only; the server's video
// is closed with the last one.
bool RelkEngine::CloseForwardedVideo(uint32_t peerId, const RelkFrame& frame) {
  const StreamName name = NameOf(frame.body);
  std::lock_guard<std::mutex> lock(m_mutex);
  bool mine = false;
  for (auto up = m_upstreams.begin(); up != m_upstreams.end();) {
    Upstream& u = **up;
    const size_t before = u.feeds.size();
    if (u.key == name.key && u.stream == name.stream && u.channel == name.channel)
      u.feeds.erase(std::remove_if(u.feeds.begin(), u.feeds.end(),
                                   [&](const Upstream::Feed& f) { return f.peer == peerId; }),
                    u.feeds.end());
    mine |= u.feeds.size() != before;
    if (before && u.feeds.empty() && !u.own) {
      ReleaseUpstream(up);
      up = m_upstreams.begin();  // erased: start over (the list is short)
      continue;
    }
    ++up;
  }
  return mine;
}

RelkEngine::UpstreamIt RelkEngine::FindUpstream(intptr_t login, const std::string& key, int stream, int channel) {
  return std::find_if(m_upstreams.begin(), m_upstreams.end(), [&](const std::unique_ptr<Upstream>& up) {
    return up->login == login && up->key == key && up->stream == stream && up->channel == channel;
  });
}

void RelkEngine::ReleaseUpstream(UpstreamIt it) {
  const Upstream& u = **it;
  SendUpstream(u.login, WM_RELK_REQ_CLOSE_VIDEO, 0, KeyBlock(u.key.c_str(), u.stream, u.channel), 0);
  m_upstreams.erase(it);
}

bool RelkEngine::ForwardRecord(uint32_t peerId, const RelkFrame& frame, intptr_t login, int hops,
                               const RecordAsk& ask) {
  std::lock_guard<std::mutex> lock(m_mutex);
  int open = 0;
  for (const auto& [id, f] : m_forwards) open += f.peer == peerId;
  if (open >= kMaxForwardsPerPeer) return false;  // the window answers it as refused
  uint32_t id = m_nextForward++;
  if (id == 0 || m_forwards.count(id)) id = m_nextForward++;  // 0 is no relayed request's
  if (m_forwards.count(id) || !SendUpstream(login, frame.type, id, frame.body, hops)) return false;
  m_forwards[id] = Forward{peerId, frame.id, login, frame.type, frame.body, ask};
  return true;
}

// A control of a relayed session goes on with that session's id; a session
// of another peer is never matched.
bool RelkEngine::ForwardControl(uint32_t peerId, const RelkFrame& frame, int hops, const RecordAsk& ask) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto it = m_forwards.begin(); it != m_forwards.end(); ++it) {
    const RecordAsk& started = it->second.ask;
    if (it->second.peer != peerId || started.what != RecordAsk::Start || started.kind != ask.kind ||
        started.name != ask.name || (ask.kind == SessionKind::Day && started.channel != ask.channel))
      continue;
    SendUpstream(it->second.login, frame.type, it->first, frame.body, hops);
    if (ask.stops) m_forwards.erase(it);
    return true;
  }
  return false;
}

bool RelkEngine::OnUpstreamFrame(intptr_t loginId, RelkFrame& frame) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto linkOf = [&](uint32_t peer) -> std::shared_ptr<RelkLink> {
    auto p = m_peers.find(peer);
    return p == m_peers.end() ? nullptr : p->second->link;
  };
  if (frame.type == WM_RELK_RSP_PRESET_LIST && frame.body.size() == sizeof(_RELK_PRESET_BLOCK)) {
    auto askers = m_presetAskers.find(NameOf(frame.body).key);
    if (askers != m_presetAskers.end()) {
      for (uint32_t peer : askers->second)
        if (auto link = linkOf(peer)) link->Send(EncodeFrame(frame.type, 0, frame.body));
      m_presetAskers.erase(askers);
    }
    return false;  // the window may show it too
  }
  const bool answer = frame.type == WM_RELK_RSP_DEVICE_VIDEO && frame.body.size() == sizeof(_RELK_VIDEO_RSP);
  const bool ended = frame.type == WM_RELK_VIDEO_ENDED && frame.body.size() == sizeof(_RELK_VIDEO_END);
  if (answer || ended) {
    const StreamName name = NameOf(frame.body);
    for (auto up = m_upstreams.begin(); up != m_upstreams.end(); ++up) {
      Upstream& u = **up;
      if (u.login != loginId || u.key != name.key || u.stream != name.stream || u.channel != name.channel) continue;
      // The window takes the answer or the end too where it shows the video.
      const bool relayedOnly = !u.own;
      if (answer && frame.id == 0) {
        u.open = true;
        u.answer = frame.body;
        for (Upstream::Feed& f : u.feeds)
          if (!f.answered)
            if (auto link = linkOf(f.peer)) link->Send(EncodeFrame(frame.type, 0, frame.body));
        for (Upstream::Feed& f : u.feeds) f.answered = true;
        return relayedOnly;
      }
      // Refused or ended there: every feed ends with the server's reason.
      const uint32_t refusal = answer ? frame.id : static_cast<uint32_t>(kRelkVideoRefused);
      for (const Upstream::Feed& f : u.feeds)
        if (auto link = linkOf(f.peer))
          link->Send(f.answered ? EncodeFrame(frame.type, 0, frame.body)
                                : EncodeFrame(WM_RELK_RSP_DEVICE_VIDEO, refusal,
                                              FailedVideoAnswer(u.key, u.stream, u.channel)));
      m_upstreams.erase(up);
      return relayedOnly;
    }
    return false;
  }
  if (!IsRecordAnswer(frame.type) || frame.id == 0) return false;
  auto it = m_forwards.find(frame.id);
  if (it == m_forwards.end() || it->second.login != loginId) return true;  // an ended or foreign request
  const bool droppable = frame.type == kReplayData || frame.type == kReplayDateData;
  if (auto link = linkOf(it->second.peer))
    link->Send(EncodeFrame(frame.type, it->second.peerFrame, frame.body), droppable);
  if (EndsForward(frame.type)) m_forwards.erase(it);
  return true;
}

// Frames of a relayed video go to each feed's peer; a peer that lags loses
// frames, and its feed then waits for the next key frame, so that it never
// decodes a picture whose reference it missed.
void RelkEngine::RelayAv(intptr_t loginId, const RelkFrame& frame) {
  AvBody av;
  if (!ParseAvBody(frame.body, av)) return;
  _FRAME_INFO info{};
  std::memcpy(&info, av.info, sizeof info);
  const bool video = av.media == 0;
  const bool keyFrame = video && info.nFlag == 1;
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& up : m_upstreams) {
    if (up->login != loginId || !up->open || up->key != av.key || up->stream != av.stream || up->channel != av.channel)
      continue;
    const std::string relayed = EncodeFrame(kAvData, 0, frame.body);
    for (Upstream::Feed& f : up->feeds) {
      if (!f.answered) continue;
      if (video && f.waitKey && !keyFrame) continue;
      if (video) f.waitKey = false;
      auto peer = m_peers.find(f.peer);
      if (peer == m_peers.end()) continue;
      if (!peer->second->link->Send(relayed, true) && video) f.waitKey = true;
    }
    return;
  }
}

// A server's report about one of its devices (its state, an alarm) goes on
// to this client's peers, as its video does. Only the server the device is
// routed to is heard: two servers logged into each other never pass a
// report round, and a device two servers away is carried no further.
void RelkEngine::RelayReport(intptr_t loginId, const RelkFrame& frame) {
  const StreamName name = NameOf(frame.body);
  {
    std::lock_guard<std::mutex> routing(m_routeMutex);
    if (!m_getUserId || m_getUserId(name.key.c_str(), name.stream, name.channel, m_getUserIdValue) != loginId) return;
  }
  Broadcast(EncodeFrame(frame.type, frame.id, frame.body));
}

// A peer that left: its feeds go (and videos nobody else watches are
// closed there), its sessions are stopped there as it would have asked.
void RelkEngine::DropPeerForwards(uint32_t peerId) {
  for (auto up = m_upstreams.begin(); up != m_upstreams.end();) {
    auto& feeds = (*up)->feeds;
    const size_t before = feeds.size();
    feeds.erase(std::remove_if(feeds.begin(), feeds.end(), [&](const Upstream::Feed& f) { return f.peer == peerId; }),
                feeds.end());
    if (before && feeds.empty() && !(*up)->own) {
      ReleaseUpstream(up);
      up = m_upstreams.begin();
      continue;
    }
    ++up;
  }
  for (auto it = m_forwards.begin(); it != m_forwards.end();) {
    if (it->second.peer != peerId) {
      ++it;
      continue;
    }
    if (it->second.ask.what == RecordAsk::Start) {
      const auto [type, body] = StopOf(it->second.type, it->second.request);
      SendUpstream(it->second.login, type, it->first, body, 0);
    }
    it = m_forwards.erase(it);
  }
  for (auto& [key, askers] : m_presetAskers)
    askers.erase(std::remove(askers.begin(), askers.end(), peerId), askers.end());
}

// The server of a login went: the peers it served through this client are
// told, as that server would have told them.
void RelkEngine::EndLoginForwards(intptr_t loginId) {
  auto linkOf = [&](uint32_t peer) -> std::shared_ptr<RelkLink> {
    auto p = m_peers.find(peer);
    return p == m_peers.end() ? nullptr : p->second->link;
  };
  for (auto up = m_upstreams.begin(); up != m_upstreams.end();) {
    const Upstream& u = **up;
    if (u.login != loginId) {
      ++up;
      continue;
    }
    _RELK_VIDEO_END end = StreamBlock<_RELK_VIDEO_END>(u.key.c_str(), u.stream, u.channel);
    end.nReason = kRelkEndServiceStopped;
    for (const Upstream::Feed& f : u.feeds)
      if (auto link = linkOf(f.peer))
        link->Send(f.answered
                       ? EncodeFrame(WM_RELK_VIDEO_ENDED, 0, &end, sizeof end)
                       : EncodeFrame(WM_RELK_RSP_DEVICE_VIDEO, 1, FailedVideoAnswer(u.key, u.stream, u.channel)));
    up = m_upstreams.erase(up);
  }
  for (auto it = m_forwards.begin(); it != m_forwards.end();) {
    if (it->second.login != loginId) {
      ++it;
      continue;
    }
    const auto [type, body] = EndNoticeOf(it->second.type, it->second.request);
    if (auto link = linkOf(it->second.peer)) link->Send(EncodeFrame(type, it->second.peerFrame, body));
    it = m_forwards.erase(it);
  }
}

}  // namespace kavo::relk

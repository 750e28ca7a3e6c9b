// The serving side of the engine: the forwarding service's acceptor, its
// peers' logins (checked one at a time per address, slowed after a
// refusal), their requests handed to the window, and the window's answers,
// frames and reports sent back to them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "core/AppUtils.h"
#include "core/Log.h"
#include "core/SecretMemory.h"
#include "sdk/relk/RelkEngine.h"
#include "sdk/relk/RelkEnginePeer.h"
#include "sdk/relk/RelkRecordWire.h"
#include "sys/MsgTarget.h"

// The window's verdict on a peer's login, waited for by the checking thread.
struct RelkAnswer {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  LRESULT result = 1;
};

RelkCheckUserRequest::RelkCheckUserRequest() : answer(std::make_shared<RelkAnswer>()) {}
RelkCheckUserRequest::~RelkCheckUserRequest() {
  RelkAnswerCheckUser(this, 1);
  kavo::WipeBytes(szPassword, sizeof szPassword);  // a user's password digest
}

void RelkAnswerCheckUser(RelkCheckUserRequest* request, LRESULT result) {
  if (!request || !request->answer) return;
  std::lock_guard<std::mutex> lock(request->answer->mutex);
  if (request->answer->done) return;
  request->answer->done = true;
  request->answer->result = result;
  request->answer->cv.notify_all();
}

namespace kavo::relk {

namespace {

// Requests a logged-in peer may send, with their block sizes.
constexpr BlockSpec kPeerRequests[] = {
    {WM_RELK_REQ_DEVICE_VIDEO, kRelkVideoReqWire},        {WM_RELK_REQ_CLOSE_VIDEO, sizeof(_RELK_KEY_REQ)},
    {WM_RELK_REQ_PTZ_DIRECTION, sizeof(_RELK_PTZ_REQ)},   {WM_RELK_REQ_PRESET_LIST, sizeof(_RELK_KEY_REQ)},
    {WM_RELK_REQ_PTZ_PRESET, sizeof(_RELK_PRESET_BLOCK)}, {WM_RELK_REQ_PTZ_ADVANCE, sizeof(_RELK_PTZ_REQ)},
};

}  // namespace

int RelkEngine::StartRelk(const char* localIp, int port, int videoCount, int userCount) {
  if (m_serving) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (port < 0 || port > 65535 || !localIp || inet_pton(AF_INET, localIp, &addr.sin_addr) != 1) return 0;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The whole backlog the system allows: links are accepted one by one, each
  // with its own key, and a burst from one address must wait in the queue to
  // meet the per-source bound, not be refused by the kernel before it.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    ::close(fd);
    return 0;
  }
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listenFd = fd;
    m_listenPort = ntohs(addr.sin_port);
    m_videoCount = videoCount;
    m_userCount = userCount;
  }
  m_serving = true;
  m_acceptor = std::thread([this, fd] { AcceptLoop(fd); });
  return 1;
}

void RelkEngine::StopRelk() {
  if (!m_serving.exchange(false)) return;
  m_acceptor.join();
  // What is queued for the peers (the notices that their videos ended) goes
  // out first, for a moment at most.
  std::vector<std::shared_ptr<RelkLink>> links;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [id, peer] : m_peers) links.push_back(peer->link);
  }
  const int64_t end = SteadyMs() + kStopDrainMs;
  for (const auto& link : links)
    while (link->QueuedBytes() > 0 && !link->Closed() && SteadyMs() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::lock_guard<std::mutex> lock(m_mutex);
  ::close(m_listenFd);
  m_listenFd = -1;
  m_listenPort = 0;
  for (auto& [id, peer] : m_peers) {
    DropPeerForwards(id);
    Retire(peer->link);
  }
  m_peers.clear();
  m_pending.clear();
  m_relays.clear();
}

int RelkEngine::ModifyChannelCount(int videoCount, int userCount) {
  if (videoCount <= 0 || userCount <= 0) return 0;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_videoCount = videoCount;
  m_userCount = userCount;
  return 1;
}

size_t RelkEngine::PeerCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_peers.size();
}

void RelkEngine::AcceptLoop(int fd) {
  while (m_serving) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 100) <= 0) continue;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    int client = ::accept4(fd, reinterpret_cast<sockaddr*>(&from), &fromLength, SOCK_CLOEXEC);
    if (client < 0) continue;
    int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto peer = std::make_shared<Peer>();
    peer->link = std::make_shared<RelkLink>(client);
    peer->source = from.sin_addr.s_addr;
    peer->acceptedMs = SteadyMs();
    uint32_t id = 0;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // The user limit is checked at the login: a link that has not logged in holds no place.
      if (!peer->key.Valid() || !AdmitStranger(peer->source)) {
        Retire(peer->link);
        continue;
      }
      id = m_nextPeer++;
      m_peers[id] = peer;
    }
    peer->link->Send(EncodeFrame(kHello, 0, peer->key.PublicKey()));
    peer->link->Start([this, id](RelkFrame& f) { OnPeerFrame(id, f); }, [this, id] { OnPeerClosed(id); });
  }
}

// Makes room for one more link not logged in from `source`: where the
// source's bound (or the bound of all) is reached, the oldest link that has
// not even sent its login is closed. False when all in the way are being
// checked (under m_mutex).
bool RelkEngine::AdmitStranger(uint32_t source) {
  auto makeRoom = [&](bool sameSource, int limit) {
    int count = 0;
    Peer* oldestIdle = nullptr;
    for (auto& [id, p] : m_peers) {
      if (p->loggedIn || p->link->Closed() || (sameSource && p->source != source)) continue;
      ++count;
      if (!p->loginTried && (!oldestIdle || p->acceptedMs < oldestIdle->acceptedMs)) oldestIdle = p.get();
    }
    if (count < limit) return true;
    if (!oldestIdle) return false;
    oldestIdle->link->Shutdown();
    return true;
  };
  return makeRoom(true, kMaxStrangersPerSource) && makeRoom(false, kMaxStrangers);
}

std::shared_ptr<RelkEngine::Peer> RelkEngine::FindPeer(uint32_t peerId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_peers.find(peerId);
  return it == m_peers.end() ? nullptr : it->second;
}

void RelkEngine::OnPeerClosed(uint32_t peerId) {
  std::vector<_RELK_KEY_REQ> closes;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_peers.find(peerId);
    if (it == m_peers.end()) return;
    Retire(it->second->link);
    m_peers.erase(it);
    DropPeerForwards(peerId);
    // The streams a vanished peer watched or asked for are closed as if it had asked.
    for (auto p = m_pending.begin(); p != m_pending.end();) {
      if (p->second.peer != peerId) {
        ++p;
        continue;
      }
      if (p->second.video)
        closes.push_back(StreamBlock<_RELK_KEY_REQ>(p->second.key.c_str(), p->second.stream, p->second.channel));
      p = m_pending.erase(p);
    }
    for (auto r = m_relays.begin(); r != m_relays.end();) {
      if (r->second.peer != peerId) {
        ++r;
        continue;
      }
      closes.push_back(StreamBlock<_RELK_KEY_REQ>(r->second.key.c_str(), r->second.stream, r->second.channel));
      r = m_relays.erase(r);
    }
  }
  StopPeerSessions(peerId);
  for (const _RELK_KEY_REQ& close : closes) {
    void* block = NewBlock(sizeof close);
    std::memcpy(block, &close, sizeof close);
    Post(WM_RELK_REQ_CLOSE_VIDEO, block, static_cast<LPARAM>(peerId));
  }
}

void RelkEngine::OnPeerFrame(uint32_t peerId, RelkFrame& frame) {
  std::shared_ptr<Peer> peer = FindPeer(peerId);
  if (!peer) return;
  if (frame.type == kPing) {
    peer->link->Send(EncodeFrame(kPong, frame.id, nullptr, 0));
    return;
  }
  if (frame.type == kPong) return;
  if (!peer->loggedIn) {
    if (frame.type == kLogin && !peer->loginTried.exchange(true)) CheckPeerLogin(peerId, frame);
    else peer->link->Shutdown();  // nothing else before a login, and one try per link
    return;
  }
  switch (frame.type) {
    case kDevListReq: {
      LPARAM request = AddPending(peerId, frame.id);
      if (request) Post(WM_RELK_REQ_DEVICE_LIST, nullptr, request);
      return;
    }
    case kLogout: peer->link->Shutdown(); return;
    case kForwarded: {
      // Relayed by a server this one serves: handled as its own request, but
      // carried on no further than the hops allow.
      ForwardedBody forwarded;
      if (!ParseForwardedBody(frame.body, forwarded) || forwarded.type == kDevListReq) return;
      RelkFrame inner{forwarded.type, frame.id, std::move(forwarded.inner)};
      ForwardToWindow(peerId, inner, forwarded.hops);
      return;
    }
    default: ForwardToWindow(peerId, frame, 0);
  }
}

void RelkEngine::CheckPeerLogin(uint32_t peerId, RelkFrame& frame) {
  std::shared_ptr<Peer> peer = FindPeer(peerId);
  if (!peer) return;
  auto request = std::make_unique<RelkCheckUserRequest>();
  std::string digest;
  const kavo::WipeOnExit wipeDigest(digest);  // the peer's password digest
  BodyReader reader(frame.body);
  bool ok = reader.Text(request->szUser, kUserField) &&
            peer->key.Open(std::string(reader.Rest(), reader.Remaining()), digest) && digest.size() == 32;
  if (ok) peer->instanceId = LoginUserId(request->szUser);
  LRESULT verdict = kRelkLoginRefused;
  bool rightPassword = false;
  if (ok && WaitForLoginTurn(peer)) {
    std::memcpy(request->szPassword, digest.data(), 32);
    verdict = AskWindow(peer, std::move(request));
    rightPassword = verdict == 0;
    if (verdict == 0 && IsLoopingPeer(*peer)) verdict = kRelkLoginChainTooLong;
    if (verdict == 0) {
      std::lock_guard<std::mutex> lock(m_mutex);
      int users = 0;
      for (auto& [id, p] : m_peers) users += p->loggedIn ? 1 : 0;
      if (users >= m_userCount) verdict = kRelkLoginFull;  // a right password, but every place is taken
      else peer->loggedIn = true;
    }
    EndLoginTurn(peer->source, verdict == kRelkLoginRefused);
  }
  std::string body;
  const bool known = verdict == kRelkLoginFull || verdict == kRelkLoginChainTooLong;
  PutInt32(body, verdict == kRelkLoginAccepted ? 0 : known ? static_cast<int32_t>(verdict) : kRelkLoginRefused);
  // Only a peer that knows the password learns who this is: it can then see a loop from its side too.
  if (rightPassword) body += m_instanceId;
  peer->link->Send(EncodeFrame(kLoginResult, frame.id, body));
  if (verdict != 0) {
    // The verdict goes out before the link closes; a refused peer gets no second try on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    peer->link->Shutdown();
  }
}

// A peer that is the server this client is logged into would close a loop
// of two: each would serve the other's devices back to it. Its login is
// refused, and logged once for that peer.
bool RelkEngine::IsLoopingPeer(const Peer& peer) {
  if (peer.instanceId.empty()) return false;  // an older peer, which does not say who it is
  std::string server;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [id, login] : m_logins)
      if (login->instanceId == peer.instanceId) server = login->ip + ":" + std::to_string(login->port);
    if (server.empty()) return false;
    if (m_loopsLogged.size() >= kMaxGates) m_loopsLogged.clear();
    if (!m_loopsLogged.insert(peer.instanceId).second) return true;
  }
  WriteLog(3,
           "Relk: a login from %s was refused: it comes from the relay server %s this client is logged into, and "
           "serving it would close a loop",
           AddressText(peer.source).c_str(), server.c_str());
  return true;
}

// The window answers on its own thread; this thread waits without a lock.
LRESULT RelkEngine::AskWindow(const std::shared_ptr<Peer>& peer, std::unique_ptr<RelkCheckUserRequest> request) {
  std::shared_ptr<RelkAnswer> answer = request->answer;
  CMsgTarget* wnd = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    wnd = m_wnd;
  }
  if (!wnd || !PostOwnedMessage(wnd, WM_RELK_CHECK_USER, 0, std::move(request))) return 1;
  std::unique_lock<std::mutex> lock(answer->mutex);
  const int64_t end = SteadyMs() + m_timing.checkUserMs;
  while (!answer->done && !peer->link->Closed() && SteadyMs() < end)
    answer->cv.wait_for(lock, std::chrono::milliseconds(100));
  return answer->done ? answer->result : 1;
}

// One login of a source is checked at a time, and after a refusal only
// once the source's wait is over; other sources are never held up. False
// when the link closes while it waits.
bool RelkEngine::WaitForLoginTurn(const std::shared_ptr<Peer>& peer) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!m_gates.count(peer->source) && m_gates.size() >= kMaxGates) {
    // The table is full: the source that is due soonest is forgotten.
    auto due = m_gates.end();
    for (auto it = m_gates.begin(); it != m_gates.end(); ++it)
      if (!it->second.checking && (due == m_gates.end() || it->second.nextMs < due->second.nextMs)) due = it;
    if (due != m_gates.end()) m_gates.erase(due);
  }
  for (;;) {
    if (peer->link->Closed() || m_stopping) return false;
    LoginGate& gate = m_gates[peer->source];
    if (!gate.checking && SteadyMs() >= gate.nextMs) {
      gate.checking = true;
      return true;
    }
    m_gateCv.wait_for(lock, std::chrono::milliseconds(50));
  }
}

void RelkEngine::EndLoginTurn(uint32_t source, bool refused) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_gates.find(source);
    if (it != m_gates.end()) {
      LoginGate& gate = it->second;
      gate.checking = false;
      if (!refused) {
        m_gates.erase(it);  // a right password: the source starts afresh
        m_silentSources.erase(source);
      } else {
        if (gate.refusals == 0)
          WriteLog(3,
                   "Relk: a login from %s was refused; its further tries wait longer (logged once until one succeeds)",
                   AddressText(source).c_str());
        gate.refusals = std::min(gate.refusals + 1, 16);
        const int64_t wait = std::min<int64_t>(int64_t(m_timing.refusalMs) << (gate.refusals - 1),
                                               m_timing.refusalMaxMs);
        gate.nextMs = SteadyMs() + wait;
      }
    }
  }
  m_gateCv.notify_all();
}

LPARAM RelkEngine::AddPending(uint32_t peerId, uint32_t frameId, const _RELK_VIDEO_REQ* video) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_peers.find(peerId);
  if (it == m_peers.end() || it->second->pending >= kMaxPendingPerPeer) return 0;
  ++it->second->pending;
  LPARAM id = m_nextRequest++;
  Pending pending{peerId, frameId};
  if (video) {
    pending.video = true;
    pending.key.assign(video->szKey, strnlen(video->szKey, sizeof video->szKey));
    pending.stream = video->nStream;
    pending.channel = video->nChannel;
  }
  m_pending[id] = std::move(pending);
  return id;
}

// A peer's close ends its own relays of that stream here at once, so that
// no notice of their end goes back to it.
void RelkEngine::DropPeerRelays(uint32_t peerId, const _RELK_KEY_REQ& close) {
  const std::string key(close.szKey, strnlen(close.szKey, sizeof close.szKey));
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto r = m_relays.begin(); r != m_relays.end();) {
    const Relay& relay = r->second;
    const bool mine = relay.peer == peerId && relay.key == key && relay.stream == close.nStream &&
                      relay.channel == close.nChannel;
    r = mine ? m_relays.erase(r) : std::next(r);
  }
}

bool RelkEngine::TakePending(LPARAM requestId, Pending& pending) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_pending.find(requestId);
  if (it == m_pending.end()) return false;
  pending = it->second;
  m_pending.erase(it);
  auto peer = m_peers.find(pending.peer);
  if (peer != m_peers.end()) --peer->second->pending;
  return true;
}

void RelkEngine::ForwardToWindow(uint32_t peerId, RelkFrame& frame, int hops) {
  if (ForwardRecordRequest(peerId, frame, hops)) return;
  const BlockSpec* spec = FindSpec(kPeerRequests, frame.type);
  if (!spec || frame.body.size() != spec->size) return;  // unknown or malformed: ignored
  if (TryForward(peerId, frame, hops)) return;
  if (frame.type == WM_RELK_REQ_DEVICE_VIDEO) {
    bool full = false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      full = static_cast<int>(m_relays.size()) >= m_videoCount;
    }
    _RELK_VIDEO_REQ asked{};
    std::memcpy(&asked, frame.body.data(), kRelkVideoReqWire);
    asked.szKey[kRelkKeySize - 1] = '\0';
    asked.nLink = static_cast<int32_t>(peerId);
    LPARAM request = full ? 0 : AddPending(peerId, frame.id, &asked);
    if (!request) {
      // Over the video limit (or too many asked at once): the peer is told at once, and why.
      _RELK_VIDEO_RSP rsp{};
      std::memcpy(&rsp, frame.body.data(), sizeof(_RELK_KEY_REQ));
      rsp.szKey[kRelkKeySize - 1] = '\0';
      const uint32_t why = full ? kRelkVideoLimitReached : kRelkVideoRefused;
      if (auto peer = FindPeer(peerId)) peer->link->Send(EncodeFrame(WM_RELK_RSP_DEVICE_VIDEO, why, &rsp, sizeof rsp));
      return;
    }
    void* block = NewBlock(sizeof asked);
    std::memcpy(block, &asked, sizeof asked);
    Post(spec->msg, block, request);
    return;
  }
  if (frame.type == WM_RELK_REQ_CLOSE_VIDEO) {
    _RELK_KEY_REQ close{};
    std::memcpy(&close, frame.body.data(), sizeof close);
    DropPeerRelays(peerId, close);
  }
  void* block = NewBlock(spec->size);
  std::memcpy(block, frame.body.data(), spec->size);
  TerminateTexts(spec->msg, block);
  Post(spec->msg, block, static_cast<LPARAM>(peerId));
}

void RelkEngine::Broadcast(const std::string& frame, bool droppable) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& [id, peer] : m_peers)
    if (peer->loggedIn) peer->link->Send(frame, droppable);
}

void RelkEngine::RspDeviceList(int result, LPARAM requestId, const _RELK_DEV_ITEM* items, int count) {
  Pending pending;
  if (!TakePending(requestId, pending)) return;
  if (count < 0 || count > kMaxRelkListItems || (!items && count > 0)) {
    result = 1;
    count = 0;
  }
  std::string body;
  PutInt32(body, result);
  PutInt32(body, result == 0 ? count : 0);
  if (result == 0 && count > 0) body.append(reinterpret_cast<const char*>(items), kRelkDevItemSize * count);
  if (auto peer = FindPeer(pending.peer)) peer->link->Send(EncodeFrame(kDevListRsp, pending.frameId, body));
}

intptr_t RelkEngine::RspDeviceVideo(int result, const char* key, int stream, int channel, int /*word3*/,
                                    LPARAM requestId, const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio) {
  Pending pending;
  if (!TakePending(requestId, pending)) return 0;
  auto rsp = StreamBlock<_RELK_VIDEO_RSP>(key, stream, channel);
  if (result == 0 && video) rsp.video = *video;
  if (result == 0 && audio) rsp.audio = *audio;
  std::shared_ptr<Peer> peer = FindPeer(pending.peer);
  if (!peer) return 0;
  intptr_t handle = 0;
  if (result == 0) {
    std::lock_guard<std::mutex> lock(m_mutex);
    handle = m_nextRelay++;
    m_relays[handle] = Relay{pending.peer, rsp.szKey, stream, channel};
  }
  peer->link->Send(EncodeFrame(WM_RELK_RSP_DEVICE_VIDEO, result == 0 ? 0 : 1, &rsp, sizeof rsp));
  return handle;
}

void RelkEngine::ReportAVData(intptr_t relay, const char* key, int stream, int channel, int media, const BYTE* data,
                              int length, const _FRAME_INFO* info) {
  if (!data || length <= 0 || static_cast<size_t>(length) > kMaxRelkBody - 128) return;
  std::shared_ptr<RelkLink> link;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_relays.find(relay);
    if (it == m_relays.end()) return;
    auto peer = m_peers.find(it->second.peer);
    if (peer == m_peers.end()) return;
    link = peer->second->link;
  }
  std::string body = KeyBlock(key, stream, channel);
  PutInt32(body, media);
  _FRAME_INFO frameInfo{};
  if (info) frameInfo = *info;
  body.append(reinterpret_cast<const char*>(&frameInfo), sizeof frameInfo);
  body.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  link->Send(EncodeFrame(kAvData, 0, body), true);  // dropped, never waited for, when the peer lags
}

void RelkEngine::CloseDeviceVideo(intptr_t relay, int reason) {
  std::shared_ptr<RelkLink> link;
  _RELK_VIDEO_END end{};
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_relays.find(relay);
    if (it == m_relays.end()) return;  // gone with its peer, or closed at its peer's asking
    auto peer = m_peers.find(it->second.peer);
    if (peer != m_peers.end()) link = peer->second->link;
    std::strncpy(end.szKey, it->second.key.c_str(), kRelkKeySize - 1);
    end.nStream = it->second.stream;
    end.nChannel = it->second.channel;
    end.nReason = reason;
    m_relays.erase(it);
  }
  // The viewer is told, or its picture would stand still with no word why.
  if (link) link->Send(EncodeFrame(WM_RELK_VIDEO_ENDED, 0, &end, sizeof end));
}

void RelkEngine::ReportDeviceState(const char* key, int channel, int state) {
  Broadcast(EncodeFrame(WM_RELK_DEVICE_STATE, static_cast<uint32_t>(state), KeyBlock(key, 0, channel)));
}

void RelkEngine::NotifyUpdateDeviceList() { Broadcast(EncodeFrame(kDevListUpdated, 0, nullptr, 0)); }

int RelkEngine::ReportAlarmInfo(const char* key, int channel, const _DEV_ALARM_INFO* block) {
  if (!key || !block) return -1;
  std::string body = KeyBlock(key, 0, channel);
  body.append(reinterpret_cast<const char*>(block), sizeof *block);
  Broadcast(EncodeFrame(WM_RELK_ALARM_INFO, 0, body));
  return 0;
}

// The answer names no request, so every logged-in peer receives it; a peer
// keeps it only while it shows that device.
void RelkEngine::RspInvitePreset(const char* key, int stream, int channel, const char* presets) {
  auto block = StreamBlock<_RELK_PRESET_BLOCK>(key, stream, channel);
  if (presets) std::strncpy(block.szText, presets, kRelkPresetTextSize - 1);
  Broadcast(EncodeFrame(WM_RELK_RSP_PRESET_LIST, 0, &block, sizeof block));
}

}  // namespace kavo::relk

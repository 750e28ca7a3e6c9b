#include "sdk/relk/RelkEngine.h"
#include "sdk/relk/RelkEnginePeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "core/AppUtils.h"
#include "core/Log.h"
#include "sdk/relk/RelkRecordWire.h"
#include "sdk/relk/RelkSeal.h"
#include "sys/MsgTarget.h"
#include "sys/NetScope.h"

struct RelkAnswer {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  LRESULT result = 1;
};

RelkCheckUserRequest::RelkCheckUserRequest() : answer(std::make_shared<RelkAnswer>()) {}
RelkCheckUserRequest::~RelkCheckUserRequest() { RelkAnswerCheckUser(this, 1); }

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

constexpr size_t kUserField = 64;

std::string AddressText(uint32_t source) {
  char text[INET_ADDRSTRLEN] = "";
  in_addr addr{source};
  inet_ntop(AF_INET, &addr, text, sizeof text);
  return text;
}

struct BlockSpec {
  UINT msg;
  size_t size;
};
// Requests a logged-in peer may send, with their block sizes.
constexpr BlockSpec kPeerRequests[] = {
    {WM_RELK_REQ_DEVICE_VIDEO, kRelkVideoReqWire},        {WM_RELK_REQ_CLOSE_VIDEO, sizeof(_RELK_KEY_REQ)},
    {WM_RELK_REQ_PTZ_DIRECTION, sizeof(_RELK_PTZ_REQ)},   {WM_RELK_REQ_PRESET_LIST, sizeof(_RELK_KEY_REQ)},
    {WM_RELK_REQ_PTZ_PRESET, sizeof(_RELK_PRESET_BLOCK)}, {WM_RELK_REQ_PTZ_ADVANCE, sizeof(_RELK_PTZ_REQ)},
};
// Reports and answers a server may send.
constexpr BlockSpec kServerReports[] = {
    {WM_RELK_DEVICE_STATE, sizeof(_RELK_KEY_REQ)},
    {WM_RELK_ALARM_INFO, sizeof(_RELK_KEY_REQ) + sizeof(_DEV_ALARM_INFO)},
    {WM_RELK_RSP_DEVICE_VIDEO, sizeof(_RELK_VIDEO_RSP)},
    {WM_RELK_RSP_PRESET_LIST, sizeof(_RELK_PRESET_BLOCK)},
    {WM_RELK_VIDEO_ENDED, sizeof(_RELK_VIDEO_END)},
};

template <size_t N>
const BlockSpec* FindSpec(const BlockSpec (&table)[N], uint16_t type) {
  for (const BlockSpec& s : table)
    if (s.msg == type) return &s;
  return nullptr;
}

// Texts of a block from the wire end inside their fields.
void TerminateTexts(UINT msg, void* block) {
  auto* key = static_cast<char*>(block);
  key[kRelkKeySize - 1] = '\0';
  switch (msg) {
    case WM_RELK_REQ_PTZ_PRESET:
    case WM_RELK_RSP_PRESET_LIST:
      static_cast<_RELK_PRESET_BLOCK*>(block)->szText[kRelkPresetTextSize - 1] = '\0';
      break;
    case WM_RELK_RSP_DEVICE_VIDEO: {
      auto* rsp = static_cast<_RELK_VIDEO_RSP*>(block);
      rsp->audio.szCodec[sizeof rsp->audio.szCodec - 1] = '\0';
      rsp->video.szCodec[sizeof rsp->video.szCodec - 1] = '\0';
      if (rsp->video.nPrivLen < 0 || rsp->video.nPrivLen > static_cast<int32_t>(sizeof rsp->video.priv))
        rsp->video.nPrivLen = 0;
      break;
    }
    case WM_RELK_ALARM_INFO: {
      auto* info = reinterpret_cast<_DEV_ALARM_INFO*>(static_cast<char*>(block) + sizeof(_RELK_KEY_REQ));
      info->szText[sizeof info->szText - 1] = '\0';
      break;
    }
    default: break;
  }
}

bool IsHexDigest(const char* text) {
  if (!text || std::strlen(text) != 32) return false;
  for (const char* p = text; *p; ++p)
    if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
  return true;
}

// Reads one whole frame within the time limit (handshakes only).
bool ReadFrame(int fd, RelkFrameParser& parser, RelkFrame& frame, int timeoutMs) {
  const int64_t end = SteadyMs() + timeoutMs;
  char buffer[4096];
  while (!parser.Next(frame)) {
    if (parser.Failed()) return false;
    const int64_t left = end - SteadyMs();
    if (left <= 0) return false;
    pollfd pfd{fd, POLLIN, 0};
    int ready = ::poll(&pfd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    if (!parser.Feed(buffer, static_cast<size_t>(n))) return false;
  }
  return true;
}

bool WriteAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

int ConnectWithin(const char* ip, int port, int timeoutMs) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (port <= 0 || port > 65535) return -1;
  if (inet_pton(AF_INET, ip, &addr.sin_addr) != 1) {
    // The re-login passes a server's name as stored: its first IPv4 address.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(ip, nullptr, &hints, &found) != 0 || !found) return -1;
    addr.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
  }
  if (!NetScopeAllows(addr.sin_addr.s_addr)) return -1;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  if (rc != 0 && errno == EINPROGRESS) {
    pollfd pfd{fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    rc = (::poll(&pfd, 1, timeoutMs) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) ? 0
                                                                                                                : -1;
  }
  if (rc != 0) {
    ::close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, flags);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

}  // namespace

RelkEngine::RelkEngine(RelkTiming timing) : m_timing(timing) {
  m_keeper = std::thread([this] { KeeperLoop(); });
}

RelkEngine::~RelkEngine() {
  StopRelk();
  std::vector<intptr_t> logins;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [id, login] : m_logins) logins.push_back(id);
  }
  for (intptr_t id : logins) LoginOut(id);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_keeperCv.notify_all();
  m_keeper.join();
  // Links whose threads still hold a reference finish within their poll period.
  for (;;) {
    std::vector<std::shared_ptr<RelkLink>> done;
    bool left = false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      done = TakeUnusedLinks();
      left = !m_retired.empty();
    }
    done.clear();
    if (!left) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void RelkEngine::SetMsgWnd(CMsgTarget* wnd) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_wnd = wnd;
}

// Taking the lock waits for a routing callback in flight, so none runs after this returns.
void RelkEngine::SetGetUserIdCallback(RelkGetUserIdCallback callback, void* user) {
  std::lock_guard<std::mutex> lock(m_routeMutex);
  m_getUserId = callback;
  m_getUserIdValue = user;
}

void RelkEngine::SetForwardGuardCallback(RelkForwardGuardCallback callback, void* user) {
  std::lock_guard<std::mutex> lock(m_routeMutex);
  m_forwardGuard = callback;
  m_forwardGuardValue = user;
}

void RelkEngine::Delete(void* block, int /*kind*/) { FreeBlock(block); }

void RelkEngine::Post(UINT msg, void* wParamBlock, LPARAM lParam, void* lParamBlock) {
  CMsgTarget* wnd = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    wnd = m_wnd;
  }
  if (lParamBlock) lParam = reinterpret_cast<LPARAM>(lParamBlock);
  if (!wnd || !::PostMessage(wnd, msg, reinterpret_cast<WPARAM>(wParamBlock), lParam)) {
    FreeBlock(wParamBlock);
    FreeBlock(lParamBlock);
  }
}

void RelkEngine::Retire(std::shared_ptr<RelkLink> link) {
  if (!link) return;
  link->Shutdown();
  m_retired.push_back(std::move(link));  // under m_mutex
  m_keeperCv.notify_all();
}

// Retired links that nothing but the list holds any more (under m_mutex);
// the caller destroys them, which joins their threads, outside the lock.
std::vector<std::shared_ptr<RelkLink>> RelkEngine::TakeUnusedLinks() {
  std::vector<std::shared_ptr<RelkLink>> done;
  for (auto it = m_retired.begin(); it != m_retired.end();) {
    if (it->use_count() == 1) {
      done.push_back(std::move(*it));
      it = m_retired.erase(it);
    } else {
      ++it;
    }
  }
  return done;
}

void RelkEngine::KeeperLoop() {
  int64_t lastPing = SteadyMs();
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_stopping) {
    m_keeperCv.wait_for(lock, std::chrono::milliseconds(std::min(200, m_timing.pingMs)));
    if (m_stopping) break;
    const int64_t now = SteadyMs();
    const bool ping = now - lastPing >= m_timing.pingMs;
    if (ping) lastPing = now;
    const std::string pingFrame = EncodeFrame(kPing, 0, nullptr, 0);
    for (auto& [id, login] : m_logins) {
      if (now - login->link->LastReceiveMs() > m_timing.silenceMs) login->link->Shutdown();
      else if (ping) login->link->Send(pingFrame);
    }
    KeepPeers(now);
    std::vector<std::shared_ptr<RelkLink>> done = TakeUnusedLinks();
    if (!done.empty()) {
      lock.unlock();
      done.clear();  // joins the links' threads
      lock.lock();
    }
  }
}

// Ends silent links and links that never logged in, and forgets the
// refusals of sources that have kept away long enough (under m_mutex).
void RelkEngine::KeepPeers(int64_t now) {
  for (auto& [id, peer] : m_peers) {
    const bool silent = now - peer->link->LastReceiveMs() > m_timing.silenceMs;
    const bool late = !peer->loggedIn && !peer->loginTried && now - peer->acceptedMs > m_timing.loginMs;
    if (late && !peer->link->Closed()) {
      if (m_silentSources.size() >= kMaxGates) m_silentSources.clear();
      if (m_silentSources.insert(peer->source).second)
        WriteLog(3, "Relk: a link from %s sent no login within %d ms and was closed (logged once until it logs in)",
                 AddressText(peer->source).c_str(), m_timing.loginMs);
    }
    if (silent || late) peer->link->Shutdown();
  }
  for (auto it = m_gates.begin(); it != m_gates.end();)
    it = !it->second.checking && now - it->second.nextMs > kForgetGateMs ? m_gates.erase(it) : std::next(it);
}

// ------------------------------------------------------------------ server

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
  BodyReader reader(frame.body);
  bool ok = reader.Text(request->szUser, kUserField) &&
            peer->key.Open(std::string(reader.Rest(), reader.Remaining()), digest) && digest.size() == 32;
  LRESULT verdict = kRelkLoginRefused;
  if (ok && WaitForLoginTurn(peer)) {
    std::memcpy(request->szPassword, digest.data(), 32);
    verdict = AskWindow(peer, std::move(request));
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
  peer->link->Send(EncodeFrame(kLoginResult, frame.id, body));
  if (verdict != 0) {
    // The verdict goes out before the link closes; a refused peer gets no second try on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    peer->link->Shutdown();
  }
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
      // Over the video limit: the peer is told at once.
      _RELK_VIDEO_RSP rsp{};
      std::memcpy(&rsp, frame.body.data(), sizeof(_RELK_KEY_REQ));
      rsp.szKey[kRelkKeySize - 1] = '\0';
      if (auto peer = FindPeer(peerId)) peer->link->Send(EncodeFrame(WM_RELK_RSP_DEVICE_VIDEO, 1, &rsp, sizeof rsp));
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

// ------------------------------------------------------------------ client

intptr_t RelkEngine::Login(const char* serverIp, int port, const char* user, const char* password) {
  if (!serverIp || !user) return 0;
  int fd = ConnectWithin(serverIp, port, m_timing.connectMs);
  if (fd < 0) return 0;
  RelkFrameParser parser;
  RelkFrame hello, verdict;
  const std::string digest = IsHexDigest(password) ? std::string(password) : GetMd5String(password ? password : "");
  std::string sealed;
  std::string body;
  PutText(body, user, kUserField);
  bool ok = ReadFrame(fd, parser, hello, m_timing.answerMs) && hello.type == kHello &&
            SealSecret(hello.body, digest, sealed);
  if (ok) {
    body += sealed;
    ok = WriteAll(fd, EncodeFrame(kLogin, 1, body)) && ReadFrame(fd, parser, verdict, m_timing.answerMs) &&
         verdict.type == kLoginResult;
  }
  int32_t result = 1;
  if (ok) {
    BodyReader reader(verdict.body);
    ok = reader.Int32(result) && result == 0;
    if (!ok && result == kRelkLoginChainTooLong) OnChainRefusal(serverIp, port);
  }
  if (!ok) {
    ::close(fd);
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_chainRefusals.erase({serverIp, port});
  }
  auto login = std::make_shared<ServerLogin>();
  login->link = std::make_shared<RelkLink>(fd);
  login->ip = serverIp;
  intptr_t id = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    id = m_nextLogin++;
    m_logins[id] = login;
  }
  login->link->Start([this, id](RelkFrame& f) { OnServerFrame(id, f); }, [this, id] { OnServerClosed(id); },
                     std::move(parser));
  return id;
}

// Said once until a login to that server succeeds: the re-login tries again
// and again while the far chain stands.
void RelkEngine::OnChainRefusal(const std::string& ip, int port) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_chainRefusals.size() >= kMaxGates) m_chainRefusals.clear();
    if (!m_chainRefusals.insert({ip, port}).second) return;
  }
  WriteLog(3,
           "Relk: the relay server %s:%d refused the login: the relay servers it is logged into serve further ones "
           "(a chain longer than one relaying server, or a loop)",
           ip.c_str(), port);
  auto* text = static_cast<char*>(NewBlock(ip.size() + 1));
  std::memcpy(text, ip.c_str(), ip.size() + 1);
  Post(WM_RELK_LOGIN_REFUSED, text, port);
}

void RelkEngine::LoginOut(intptr_t loginId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_logins.find(loginId);
  if (it == m_logins.end()) return;
  it->second->link->Send(EncodeFrame(kLogout, 0, nullptr, 0));
  Retire(it->second->link);
  m_logins.erase(it);  // its close is not a lost login
  EndLoginForwards(loginId);
}

void RelkEngine::OnServerClosed(intptr_t loginId) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_logins.find(loginId);
    if (it == m_logins.end()) return;
    Retire(it->second->link);
    m_logins.erase(it);
    EndLoginForwards(loginId);
  }
  Post(WM_RELK_LOGIN_LOST, nullptr, static_cast<LPARAM>(loginId));
}

bool RelkEngine::SendToServer(intptr_t loginId, uint16_t type, const std::string& body) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_logins.find(loginId);
  return it != m_logins.end() && it->second->link->Send(EncodeFrame(type, 0, body));
}

int RelkEngine::InviteDeviceList(intptr_t loginId) { return SendToServer(loginId, kDevListReq, {}) ? 1 : 0; }

bool RelkEngine::IsInnerIp(intptr_t loginId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_logins.find(loginId);
  return it != m_logins.end() && RelkIsInnerAddress(it->second->ip.c_str());
}

// The window's video is the same upstream video its peers may watch through
// this client: one invite serves all, so every frame comes once. Joining a
// video that is open already, the window is answered from its answer.
void RelkEngine::InviteDeviceVideo(intptr_t loginId, const char* key, int stream, int channel) {
  const auto request = StreamBlock<_RELK_VIDEO_REQ>(key, stream, channel);
  std::string answer;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto login = m_logins.find(loginId);
    if (login == m_logins.end()) return;
    auto up = FindUpstream(loginId, request.szKey, stream, channel);
    if (up == m_upstreams.end()) {
      if (!login->second->link->Send(
              EncodeFrame(WM_RELK_REQ_DEVICE_VIDEO, 0, BodyOf(request).substr(0, kRelkVideoReqWire))))
        return;
      auto created = std::make_unique<Upstream>();
      created->login = loginId;
      created->key = request.szKey;
      created->stream = stream;
      created->channel = channel;
      created->own = true;
      m_upstreams.push_back(std::move(created));
      return;
    }
    (*up)->own = true;
    if (!(*up)->open) return;  // its answer comes to the window as to the peers
    answer = (*up)->answer;
  }
  void* block = NewBlock(sizeof(_RELK_VIDEO_RSP));
  std::memcpy(block, answer.data(), sizeof(_RELK_VIDEO_RSP));
  TerminateTexts(WM_RELK_RSP_DEVICE_VIDEO, block);
  Post(WM_RELK_RSP_DEVICE_VIDEO, block, 0);
}

// The window lets go; the server's video is closed once no peer watches either.
void RelkEngine::InviteCloseDeviceVideo(intptr_t loginId, const char* key, int stream, int channel) {
  const auto close = StreamBlock<_RELK_KEY_REQ>(key, stream, channel);
  std::lock_guard<std::mutex> lock(m_mutex);
  auto up = FindUpstream(loginId, close.szKey, stream, channel);
  if (up == m_upstreams.end()) {
    auto login = m_logins.find(loginId);
    if (login != m_logins.end()) login->second->link->Send(EncodeFrame(WM_RELK_REQ_CLOSE_VIDEO, 0, BodyOf(close)));
    return;
  }
  (*up)->own = false;
  if ((*up)->feeds.empty()) ReleaseUpstream(up);
}

void RelkEngine::InvitePreset(intptr_t loginId, const char* key, int stream, int channel) {
  SendToServer(loginId, WM_RELK_REQ_PRESET_LIST, KeyBlock(key, stream, channel));
}

int RelkEngine::SetPtzDirection(intptr_t loginId, const char* key, int stream, int channel, int code, int pan,
                                int tilt) {
  auto req = StreamBlock<_RELK_PTZ_REQ>(key, stream, channel);
  req.nPan = pan;
  req.nTilt = tilt;
  req.nCode = code;
  return SendToServer(loginId, WM_RELK_REQ_PTZ_DIRECTION, BodyOf(req)) ? 0 : -1;
}

int RelkEngine::SetPtzPreset(intptr_t loginId, const char* key, int stream, int channel, const char* command) {
  auto req = StreamBlock<_RELK_PRESET_BLOCK>(key, stream, channel);
  if (command) std::strncpy(req.szText, command, kRelkPresetTextSize - 1);
  return SendToServer(loginId, WM_RELK_REQ_PTZ_PRESET, BodyOf(req)) ? 0 : -1;
}

int RelkEngine::SetPtzAdvance(intptr_t loginId, const char* key, int stream, int channel, int code) {
  auto req = StreamBlock<_RELK_PTZ_REQ>(key, stream, channel);
  req.nPan = code;
  return SendToServer(loginId, WM_RELK_REQ_PTZ_ADVANCE, BodyOf(req)) ? 0 : -1;
}

void RelkEngine::SetRealDataCallback(RelkRealDataCallback callback, const char* key, int stream, int channel,
                                     void* user) {
  // Taking the lock waits for a callback in flight, so none runs after this returns.
  std::lock_guard<std::mutex> lock(m_callbackMutex);
  auto id = std::make_tuple(std::string(key ? key : ""), stream, channel);
  if (callback && user) m_dataCallbacks[id] = {callback, user};
  else m_dataCallbacks.erase(id);
}

void RelkEngine::DeliverAv(const RelkFrame& frame) {
  AvBody av;
  if (!ParseAvBody(frame.body, av)) return;
  _FRAME_INFO info{};
  std::memcpy(&info, av.info, sizeof info);
  std::lock_guard<std::mutex> lock(m_callbackMutex);
  auto it = m_dataCallbacks.find(std::make_tuple(std::string(av.key), av.stream, av.channel));
  if (it == m_dataCallbacks.end()) return;
  it->second.first(av.stream, av.channel, 0, av.media, reinterpret_cast<const BYTE*>(av.data),
                   static_cast<int>(av.length), &info, it->second.second);
}

void RelkEngine::OnServerFrame(intptr_t loginId, RelkFrame& frame) {
  switch (frame.type) {
    case kPing: {
      std::lock_guard<std::mutex> lock(m_mutex);
      auto it = m_logins.find(loginId);
      if (it != m_logins.end()) it->second->link->Send(EncodeFrame(kPong, frame.id, nullptr, 0));
      return;
    }
    case kPong: return;
    case kAvData:
      DeliverAv(frame);
      RelayAv(loginId, frame);
      return;
    case kDevListUpdated: Post(WM_RELK_DEVICE_LIST_UPDATED, nullptr, static_cast<LPARAM>(loginId)); return;
    case kDevListRsp: {
      DevListBody list;
      if (!ParseDevListBody(frame.body, list)) return;  // malformed: dropped
      auto* block = static_cast<_RELK_DEVLIST_RSP*>(NewBlock(sizeof(_RELK_DEVLIST_RSP)));
      block->nCount = list.result == 0 ? list.count : 0;
      if (block->nCount > 0) {
        block->pItems = static_cast<_RELK_DEV_ITEM*>(NewBlock(kRelkDevItemSize * list.count));
        std::memcpy(block->pItems, list.items, kRelkDevItemSize * list.count);
      }
      Post(WM_RELK_RSP_DEVICE_LIST, block, static_cast<LPARAM>(loginId));
      return;
    }
    default: break;
  }
  if (OnUpstreamFrame(loginId, frame)) return;
  if (OnRecordFrame(loginId, frame)) return;
  const BlockSpec* spec = FindSpec(kServerReports, frame.type);
  if (!spec || frame.body.size() != spec->size) return;
  if (spec->msg == WM_RELK_ALARM_INFO || spec->msg == WM_RELK_DEVICE_STATE) RelayReport(loginId, frame);
  if (spec->msg == WM_RELK_ALARM_INFO) {
    void* keyBlock = NewBlock(sizeof(_RELK_KEY_REQ));
    void* alarm = NewBlock(sizeof(_DEV_ALARM_INFO));
    std::memcpy(keyBlock, frame.body.data(), sizeof(_RELK_KEY_REQ));
    std::memcpy(alarm, frame.body.data() + sizeof(_RELK_KEY_REQ), sizeof(_DEV_ALARM_INFO));
    static_cast<char*>(keyBlock)[kRelkKeySize - 1] = '\0';
    static_cast<_DEV_ALARM_INFO*>(alarm)->szText[sizeof(_DEV_ALARM_INFO::szText) - 1] = '\0';
    Post(spec->msg, keyBlock, 0, alarm);
    return;
  }
  void* block = NewBlock(spec->size);
  std::memcpy(block, frame.body.data(), spec->size);
  TerminateTexts(spec->msg, block);
  const LPARAM lParam = spec->msg == WM_RELK_DEVICE_STATE ? static_cast<LPARAM>(frame.id) : 0;
  Post(spec->msg, block, lParam);
}

}  // namespace kavo::relk

// The consuming side of the engine: logins to relay servers, the requests
// sent to them, and what they send back: lists, answers, frames for the
// window's players, reports; what it relays on to this client's own peers
// is in RelkEngineChains.cpp.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "core/AppUtils.h"
#include "core/Log.h"
#include "core/SecretMemory.h"
#include "sdk/relk/RelkEngine.h"
#include "sdk/relk/RelkEnginePeer.h"
#include "sdk/relk/RelkRecordWire.h"
#include "sdk/relk/RelkSeal.h"
#include "sys/MsgTarget.h"
#include "sys/NetScope.h"
#include "sys/PeerStop.h"

namespace kavo::relk {

namespace {

// Reports and answers a server may send.
constexpr BlockSpec kServerReports[] = {
    {WM_RELK_DEVICE_STATE, sizeof(_RELK_KEY_REQ)},
    {WM_RELK_ALARM_INFO, sizeof(_RELK_KEY_REQ) + sizeof(_DEV_ALARM_INFO)},
    {WM_RELK_RSP_DEVICE_VIDEO, sizeof(_RELK_VIDEO_RSP)},
    {WM_RELK_RSP_PRESET_LIST, sizeof(_RELK_PRESET_BLOCK)},
    {WM_RELK_VIDEO_ENDED, sizeof(_RELK_VIDEO_END)},
};

// Tells a password that already has the form of an MD5 digest, 32 hex digits of either case, from
// plain text; Login uses the first as it stands and hashes the second. Null and other lengths give
// false.
bool IsHexDigest(const char* text) {
  if (!text || std::strlen(text) != 32) return false;
  for (const char* p = text; *p; ++p)
    if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
  return true;
}

// Reads one whole frame within the time limit (handshakes only).
bool ReadFrame(int fd, RelkFrameParser& parser, RelkFrame& frame, int timeoutMs) {
  // One deadline covers the whole frame, however many pieces it comes in: with a limit of 5000 ms
  // and 2000 ms used up by the first piece, the next wait gets 3000 ms.
  const int64_t end = SteadyMs() + timeoutMs;
  char buffer[4096];
  // The parser is asked before the socket, because an earlier read may have brought this frame
  // along already. Bytes behind the frame stay in the parser, so the caller must use the same one
  // for the next read.
  while (!parser.Next(frame)) {
    if (parser.Failed()) return false;
    const int64_t left = end - SteadyMs();
    if (left <= 0) return false;
    if (!WaitForPeer(fd, POLLIN, static_cast<int>(left))) return false;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    if (!parser.Feed(buffer, static_cast<size_t>(n))) return false;
  }
  return true;
}

// Sends the whole text or gives false; a send may take just a part, so the loop goes on from what
// was taken.
bool WriteAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a connection closed by the server into an error return; without it the
    // process would get SIGPIPE.
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Gives a connected, blocking socket that the caller must close, or -1. The time limit covers the
// connect, not the name lookup before it.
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
  // Checked on the resolved address and not on the text, so a name gets the same test as a literal
  // address, and before a socket exists that would have to be closed.
  if (!NetScopeAllows(addr.sin_addr.s_addr) || PeerExchangesStopped()) return -1;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Non-blocking just for the connect, so that the wait can be limited; the saved flags are put
  // back below, as the handshake's sends expect a socket that blocks.
  const int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  if (rc != 0 && errno == EINPROGRESS) {
    int err = 0;
    socklen_t len = sizeof err;
    // A writable socket says just that the connect has ended; SO_ERROR tells whether it succeeded.
    rc = WaitForPeer(fd, POLLOUT, timeoutMs) && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0 ? 0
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

// Connects, reads the server's hello, answers with the user and the sealed digest, and reads the
// verdict. Gives the login's id, or 0 with the reason in verdictOut, which may be null. It blocks
// for up to the connect limit and two answer limits, plus a name lookup, so it is no call for a
// thread that must stay responsive.
intptr_t RelkEngine::Login(const char* serverIp, int port, const char* user, const char* password,
                           int32_t* verdictOut) {
  int32_t unused = 0;
  int32_t& told = verdictOut ? *verdictOut : unused;
  // Stands until a verdict is read: a failed connect, a timeout or a malformed answer leaves the
  // caller with this value.
  told = kRelkLoginUnanswered;
  if (!serverIp || !user) return 0;
  int fd = ConnectWithin(serverIp, port, m_timing.connectMs);
  if (fd < 0) return 0;
  RelkFrameParser parser;
  RelkFrame hello, verdict;
  std::string digest = IsHexDigest(password) ? std::string(password) : GetMd5String(password ? password : "");
  const kavo::WipeOnExit wipeDigest(digest);  // the server's password digest
  std::string sealed;
  std::string body;
  // The order in the body is fixed: the user field and this engine's id first, then the sealed
  // digest, which can be made only after the hello has come.
  PutLoginUser(body, user, m_instanceId);
  bool ok = ReadFrame(fd, parser, hello, m_timing.answerMs) && hello.type == kHello &&
            SealSecret(hello.body, digest, sealed);
  if (ok) {
    body += sealed;
    ok = WriteAll(fd, EncodeFrame(kLogin, 1, body)) && ReadFrame(fd, parser, verdict, m_timing.answerMs) &&
         verdict.type == kLoginResult;
  }
  // Starts as a refusal, so that a verdict body too short to read cannot pass for the 0 that means
  // accepted.
  int32_t result = 1;
  std::string serverId;
  if (ok) {
    BodyReader reader(verdict.body);
    const bool read = reader.Int32(result);
    serverId = read ? ReadInstanceId(reader) : std::string();
    ok = read && result == 0;
    // A verdict this side does not know is a refusal.
    if (read) told = result == kRelkLoginFull || result == kRelkLoginChainTooLong || ok ? result : kRelkLoginRefused;
    // A server that is logged into this client: whether it saw the loop
    // (an older one does not) or not, this login would close it.
    if (read && (ok || result == kRelkLoginChainTooLong) && IsOwnPeer(serverId)) {
      ok = false;
      told = kRelkLoginLoop;
    }
    // Without a readable verdict there was no refusal, just a broken exchange, so nothing is noted
    // for it.
    if (!ok && read) OnRefusal(serverIp, port, told);
  }
  if (!ok) {
    ::close(fd);
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Forgetting both notes lets a later refusal by this server be reported anew.
    m_chainRefusals.erase({serverIp, port});
    m_refusalsLogged.erase({serverIp, port});
  }
  auto login = std::make_shared<ServerLogin>();
  login->link = std::make_shared<RelkLink>(fd);
  login->ip = serverIp;
  login->port = port;
  login->instanceId = serverId;
  intptr_t id = 0;
  {
    // The login is entered before its link starts, because the link's callbacks find it by this
    // id; a frame handled earlier would meet no login.
    std::lock_guard<std::mutex> lock(m_mutex);
    id = m_nextLogin++;
    m_logins[id] = login;
  }
  // The parser moves along with the link: it may hold frames the server sent right behind its
  // verdict, and they would be lost with a fresh one.
  login->link->Start([this, id](RelkFrame& f) { OnServerFrame(id, f); }, [this, id] { OnServerClosed(id); },
                     std::move(parser));
  return id;
}

// The reason is logged once for each server and reason until a login to it
// succeeds (the re-login tries again every few seconds).
void RelkEngine::OnRefusal(const std::string& ip, int port, int32_t verdict) {
  // Chain refusals keep their own notes, since they also send the window a message.
  if (verdict == kRelkLoginChainTooLong) return OnChainRefusal(ip, port);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Keeps the map bounded; the price of clearing is that some reasons are logged once more.
    if (m_refusalsLogged.size() >= kMaxGates) m_refusalsLogged.clear();
    auto [it, added] = m_refusalsLogged.emplace(std::make_pair(ip, port), verdict);
    // The last reason is kept for the server, so a change is logged: refused, refused, full,
    // refused gives three lines.
    if (!added && it->second == verdict) return;
    it->second = verdict;
  }
  if (verdict == kRelkLoginLoop)
    WriteLog(3, "Relk: the login to the relay server %s:%d was given up: it is logged into this client, a loop",
             ip.c_str(), port);
  else
    WriteLog(3, "Relk: the relay server %s:%d refused the login: %s", ip.c_str(), port,
             verdict == kRelkLoginFull ? "every place of its service is taken" : "a wrong user name or password");
}

// Whether the engine with this id is logged into this client at the moment, over a link still
// open.
bool RelkEngine::IsOwnPeer(const std::string& instanceId) {
  // An engine that does not name itself has an empty id; without this check it would match a peer
  // that gave none either.
  if (instanceId.empty()) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& [id, peer] : m_peers)
    if (peer->loggedIn && !peer->link->Closed() && peer->instanceId == instanceId) return true;
  return false;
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
  // The message outlives this call, so it carries its own copy of the address, with the closing
  // zero; the port travels as its number.
  auto* text = static_cast<char*>(NewBlock(ip.size() + 1));
  std::memcpy(text, ip.c_str(), ip.size() + 1);
  Post(WM_RELK_LOGIN_REFUSED, text, port);
}

// The logout frame goes out before the link is retired. An unknown id, or one whose login is
// already gone, does nothing.
void RelkEngine::LoginOut(intptr_t loginId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_logins.find(loginId);
  if (it == m_logins.end()) return;
  it->second->link->Send(EncodeFrame(kLogout, 0, nullptr, 0));
  Retire(it->second->link);
  m_logins.erase(it);  // its close is not a lost login
  EndLoginForwards(loginId);
}

// The link's close callback. A login still in the map was lost and is told to the window, after
// the lock is released; one that LoginOut took out earlier ends here silently.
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

// Lookup and send share one lock, so the login cannot be removed between them. False means an
// unknown login or a link that did not take the frame; true does not mean that the server
// answered.
bool RelkEngine::SendToServer(intptr_t loginId, uint16_t type, const std::string& body) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_logins.find(loginId);
  return it != m_logins.end() && it->second->link->Send(EncodeFrame(type, 0, body));
}

// Gives 1 when the request was sent; the list itself comes later, through OnServerFrame, as a
// message to the window.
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
  // The key is cut to its field here, and the lookups and the record below use the cut text.
  // Comparing the caller's longer key instead would miss the video on the next call.
  const auto request = StreamBlock<_RELK_VIDEO_REQ>(key, stream, channel);
  std::string answer;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto login = m_logins.find(loginId);
    if (login == m_logins.end()) return;
    auto up = FindUpstream(loginId, request.szKey, stream, channel);
    if (up == m_upstreams.end()) {
      // Only the leading part of the block goes on the wire. The video is recorded after the send
      // succeeded, so a failed one leaves no entry that would wait for an answer and block a new
      // try.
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
    // Copied under the lock, as the video may be released once it is dropped; the message is then
    // built from the copy.
    answer = (*up)->answer;
  }
  void* block = NewBlock(sizeof(_RELK_VIDEO_RSP));
  std::memcpy(block, answer.data(), sizeof(_RELK_VIDEO_RSP));
  TerminateTexts(WM_RELK_RSP_DEVICE_VIDEO, block);
  Post(WM_RELK_RSP_DEVICE_VIDEO, block, 0);
}

// The window lets go; the server's video is closed once no peer watches either.
void RelkEngine::InviteCloseDeviceVideo(intptr_t loginId, const char* key, int stream, int channel) {
  // Cut to the field in the same way as on the invite, so that both find the same video.
  const auto close = StreamBlock<_RELK_KEY_REQ>(key, stream, channel);
  std::lock_guard<std::mutex> lock(m_mutex);
  auto up = FindUpstream(loginId, close.szKey, stream, channel);
  // No video is recorded under this name, yet the server is still told to close it, if the login
  // exists.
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

// The three PTZ calls give 0 when the request was handed to the link and -1 otherwise; what the
// device did with it is not reported here.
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
  // The block starts zeroed, so leaving out its last byte keeps a long command terminated; a null
  // command sends an empty text.
  if (command) std::strncpy(req.szText, command, kRelkPresetTextSize - 1);
  return SendToServer(loginId, WM_RELK_REQ_PTZ_PRESET, BodyOf(req)) ? 0 : -1;
}

int RelkEngine::SetPtzAdvance(intptr_t loginId, const char* key, int stream, int channel, int code) {
  auto req = StreamBlock<_RELK_PTZ_REQ>(key, stream, channel);
  // For this request the code travels in nPan, while nTilt and nCode stay zero.
  req.nPan = code;
  return SendToServer(loginId, WM_RELK_REQ_PTZ_ADVANCE, BodyOf(req)) ? 0 : -1;
}

// One callback per key, stream and channel, whichever login the frames come from; setting again
// replaces it. A null callback or a null user removes it. It must not be called from inside a
// callback, which runs with this same lock held.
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
  // Copied out because the bytes in a frame body need not be aligned for the struct.
  std::memcpy(&info, av.info, sizeof info);
  std::lock_guard<std::mutex> lock(m_callbackMutex);
  auto it = m_dataCallbacks.find(std::make_tuple(std::string(av.key), av.stream, av.channel));
  if (it == m_dataCallbacks.end()) return;
  // Runs under the callback lock, on the thread that delivers the frame: a slow callback holds up
  // the frames behind it. The media bytes are passed on without a copy, so a callback that needs
  // them later must make its own.
  it->second.first(av.stream, av.channel, 0, av.media, reinterpret_cast<const BYTE*>(av.data),
                   static_cast<int>(av.length), &info, it->second.second);
}

// Sorts what a logged-in server sends: link upkeep, media and lists first, then the handlers for
// relayed videos and recordings, and last the reports with a fixed size. Types nobody knows are
// dropped.
void RelkEngine::OnServerFrame(intptr_t loginId, RelkFrame& frame) {
  switch (frame.type) {
    case kPing: {
      std::lock_guard<std::mutex> lock(m_mutex);
      auto it = m_logins.find(loginId);
      // The pong carries the ping's id, so the server can match the two.
      if (it != m_logins.end()) it->second->link->Send(EncodeFrame(kPong, frame.id, nullptr, 0));
      return;
    }
    case kPong: return;
    case kAvData:
      // The window's player gets the frame first, then the peers; a frame without a callback here
      // is still relayed.
      DeliverAv(frame);
      RelayAv(loginId, frame);
      return;
    case kDevListUpdated: Post(WM_RELK_DEVICE_LIST_UPDATED, nullptr, static_cast<LPARAM>(loginId)); return;
    case kDevListRsp: {
      DevListBody list;
      if (!ParseDevListBody(frame.body, list)) return;  // malformed: dropped
      auto* block = static_cast<_RELK_DEVLIST_RSP*>(NewBlock(sizeof(_RELK_DEVLIST_RSP)));
      // A list the server refused still reaches the window, as one with no devices, so the request
      // does not stay unanswered.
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
  // These two give true for a frame they have dealt with. They must come before the table, whose
  // video answer would otherwise be posted to the window even when it belongs to a peer.
  if (OnUpstreamFrame(loginId, frame)) return;
  if (OnRecordFrame(loginId, frame)) return;
  const BlockSpec* spec = FindSpec(kServerReports, frame.type);
  // The size must match exactly, which is what lets the copies below read the whole block without
  // further checks.
  if (!spec || frame.body.size() != spec->size) return;
  if (spec->msg == WM_RELK_ALARM_INFO || spec->msg == WM_RELK_DEVICE_STATE) RelayReport(loginId, frame);
  if (spec->msg == WM_RELK_ALARM_INFO) {
    // An alarm arrives as one body, key block first and alarm right behind it, but the window
    // takes two blocks, so it is split at the size of the key block.
    void* keyBlock = NewBlock(sizeof(_RELK_KEY_REQ));
    void* alarm = NewBlock(sizeof(_DEV_ALARM_INFO));
    std::memcpy(keyBlock, frame.body.data(), sizeof(_RELK_KEY_REQ));
    std::memcpy(alarm, frame.body.data() + sizeof(_RELK_KEY_REQ), sizeof(_DEV_ALARM_INFO));
    // The texts come from the wire and may fill their fields to the end; the closing zeros keep
    // readers inside them.
    static_cast<char*>(keyBlock)[kRelkKeySize - 1] = '\0';
    static_cast<_DEV_ALARM_INFO*>(alarm)->szText[sizeof(_DEV_ALARM_INFO::szText) - 1] = '\0';
    Post(spec->msg, keyBlock, 0, alarm);
    return;
  }
  void* block = NewBlock(spec->size);
  std::memcpy(block, frame.body.data(), spec->size);
  TerminateTexts(spec->msg, block);
  // A state's frame id is the state, a video answer's why it was refused (0 answered).
  const bool idMeans = spec->msg == WM_RELK_DEVICE_STATE || spec->msg == WM_RELK_RSP_DEVICE_VIDEO;
  const LPARAM lParam = idMeans ? static_cast<LPARAM>(frame.id) : 0;
  Post(spec->msg, block, lParam);
}

}  // namespace kavo::relk

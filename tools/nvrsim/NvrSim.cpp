/*
 * Simulates a recorder on a loopback address, with TLS, login, requests, file transfers, reboots
 * and faults that can be switched on. One thread runs a poll loop over the connections. A
 * connection goes from handshake through login to requests, and its answers wait in tx until the
 * socket takes them. Public methods change the shared state under m_mutex, and wake the loop where
 * it must act soon. The loop holds that mutex except while it polls, so the handlers it calls must
 * not lock it again.
 */
#include "tools/nvrsim/NvrSim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

#include "sdk/dravik/Dravik.h"
#include "tools/nvrsim/Firmware.h"

using namespace dravik;

namespace {

// Requests beyond this are still answered, only no longer kept for Requests().
constexpr size_t kMaxRequestsKept = 10000;
constexpr size_t kMaxReceivedKept = 4 * 1024 * 1024;
// A download adds no further chunks while this much output is waiting, so a slow client does not
// make tx grow with the file.
constexpr size_t kDownloadHighWater = 256 * 1024;
constexpr int kRebootGraceMs = 100;  // lets the answer leave before the connections close

// Steady clock for deadlines: a change of the system time does not shift delays or reboots.
long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Wall-clock seconds, for the recorder's answers and settings rather than for the loop's timing.
long long NowUtc() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// The key of recorders started without a key folder: one per process, so a
// recorder restarted on the same address shows the certificate pinned before.
mirtel::TlsIdentity RecorderIdentity(const std::string& keyFolder) {
  if (!keyFolder.empty()) return mirtel::LoadOrMakeIdentity(keyFolder, "nvrsim");
  static const mirtel::TlsIdentity shared = mirtel::MakeSelfSignedIdentity("nvrsim");
  return shared;
}

}  // namespace

// One client connection. It has no destructor that closes fd, so CloseConn must run before it is
// erased. putting and getting are never both true: each transfer is refused while either is
// running.
struct CNvrSim::Conn {
  int id = 0;
  int fd = -1;
  std::unique_ptr<mirtel::TlsStream> tls;
  bool secured = false;  // TLS is up: frames flow
  std::string binding;   // of the TLS session
  mirtel::FrameParser parser{kMagic};
  // Packed frames not yet given to TLS. They may be queued before the handshake ends, but WriteTo
  // sends nothing until secured is set.
  std::string tx;
  std::string nonce;
  bool loggedIn = false;
  bool closing = false;  // close once tx is out
  // No input is polled before this time, which is how a throttled upload is slowed down.
  long long pauseUntil = 0;
  // Upload in progress.
  bool putting = false;
  int putKind = 0;
  int64_t putSize = 0;
  // The sequence number of the frame that began the upload; data frames carrying another one are
  // ignored.
  uint32_t putSeq = 0;
  std::string putData;
  // Download in progress.
  bool getting = false;
  uint32_t getSeq = 0;
  std::string getData;
  size_t getPos = 0;
  long long nextChunkAt = 0;
};

CNvrSim::CNvrSim(NvrSimOptions options) : m_options(std::move(options)) {
  m_state = DefaultNvrState(m_options.channels, m_options.user, m_options.password);
  if (!m_options.cloudId.empty()) m_state.cloudId = m_options.cloudId;
}

CNvrSim::~CNvrSim() { Stop(); }

bool CNvrSim::Start(std::string* error) {
  // The identity comes first, so without a key no socket is opened.
  m_tls = mirtel::NewServerContext(RecorderIdentity(m_options.keyFolder), {mirtel::kRecorderProtocol});
  if (!m_tls) {
    if (error) *error = "no TLS key";
    return false;
  }
  m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(m_options.port));
  if (inet_pton(AF_INET, m_options.address.c_str(), &sa.sin_addr) != 1 || (ntohl(sa.sin_addr.s_addr) >> 24) != 127) {
    if (error) *error = "the recorder listens on loopback addresses only";
    return false;
  }
  socklen_t len = sizeof sa;
  if (m_listenFd < 0 || bind(m_listenFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      listen(m_listenFd, 16) != 0 || getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    if (error) *error = std::string("cannot listen: ") + std::strerror(errno);
    if (m_listenFd >= 0) ::close(m_listenFd);
    m_listenFd = -1;
    return false;
  }
  // Read back through getsockname, so a port option of 0 yields the port the system picked.
  m_port = ntohs(sa.sin_port);
  // Lets other threads interrupt the poll, which could otherwise sleep for up to a second.
  m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Needs the final port, and reads m_state without the lock, so it runs before the thread starts.
  WriteDirectoryEntry();
  m_thread = std::thread([this] { Run(); });
  return true;
}

void CNvrSim::Stop() {
  // Covers a recorder that never started and a second Stop, such as the one from the destructor.
  if (!m_thread.joinable()) return;
  m_stop = true;
  Wake();
  // The loop must have ended before its sockets and the wake descriptor are closed below.
  m_thread.join();
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& c : m_conns) CloseConn(*c);
  m_conns.clear();
  ::close(m_listenFd);
  ::close(m_wakeFd);
  m_listenFd = m_wakeFd = -1;
}

void CNvrSim::WriteDirectoryEntry() {
  if (m_options.p2pDirectory.empty() || m_state.cloudId.empty()) return;
  // Appended, so several recorders can share one directory file, each start adding a line of cloud
  // id, address and port.
  std::ofstream out(m_options.p2pDirectory, std::ios::app);
  out << m_state.cloudId << ' ' << m_options.address << ' ' << m_port << '\n';
}

void CNvrSim::Wake() {
  uint64_t one = 1;
  // The result can be ignored: the write fails for a full counter only, and then a wake is already
  // pending.
  if (m_wakeFd >= 0) (void)!write(m_wakeFd, &one, sizeof one);
}

// ---- Control ----

void CNvrSim::SetFault(int command, const NvrFault& fault) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Replaces the whole entry for the command. A caller that wants to keep the other faults merges
  // them first, as ApplyNvrControl does.
  m_faults[command] = fault;
}
void CNvrSim::ClearFaults() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_faults.clear();
  // The login and transfer switches go too. Answers already delayed, the reboot time and the
  // channels' online state stay as they are.
  m_refuseLogin = m_hangLogin = m_failTransfers = m_vanish = m_neverReturn = false;
  m_transferDelayMs = 0;
}
std::map<int, NvrFault> CNvrSim::Faults() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_faults;
}
void CNvrSim::SetRefuseLogin(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_refuseLogin = on;
}
void CNvrSim::SetHangLogin(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_hangLogin = on;
}
void CNvrSim::SetTransferDelayMs(int ms) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Negative times count as 0, which means no throttling.
  m_transferDelayMs = std::max(0, ms);
}
void CNvrSim::SetFailTransfers(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_failTransfers = on;
}
void CNvrSim::SetVanishMidTransfer(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_vanish = on;
}
void CNvrSim::SetNeverReturn(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_neverReturn = on;
}
void CNvrSim::SetRebootDownMs(int ms) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_options.rebootDownMs = std::max(0, ms);
}

// Only sets a flag: the sockets belong to the loop's thread, which closes them at the start of its
// next round. The lock is released before the wake, so the loop can go on at once.
void CNvrSim::DropConnections() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dropAll = true;
  }
  Wake();
}

void CNvrSim::SetChannelOnline(int channel, bool online) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A channel the recorder does not have is ignored.
    if (channel < 0 || channel >= static_cast<int>(m_state.onlineMap.size())) return;
    m_state.onlineMap[channel] = online ? '1' : '0';
    // Clients that are logged in hear of the change through an event; others get the map with
    // their login answer.
    for (auto& c : m_conns)
      if (c->loggedIn) Queue(*c, Pack(Event{DRAVIK_EVENT_ONLINE_MAP, m_state.onlineMap}));
  }
  Wake();
}

void CNvrSim::Reboot() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Keeps the current version; only a firmware upload passes a different one.
    ScheduleReboot(NowMs(), m_state.softwareVersion);
  }
  Wake();
}

NvrState CNvrSim::State() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_state;
}
void CNvrSim::EditState(const std::function<void(NvrState&)>& edit) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The callback runs under the lock, so it must not call the simulator's public methods, which
  // would lock the mutex a second time.
  edit(m_state);
}
std::vector<NvrRequest> CNvrSim::Requests() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}
int CNvrSim::LoginCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_logins;
}
int CNvrSim::ConnectionCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int>(m_conns.size());
}
bool CNvrSim::IsDown() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Also true for -1, the value of a recorder that never returns.
  return m_downUntil != 0;
}
std::string CNvrSim::ReceivedBytes() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_received;
}

// ---- The engine ----

int CNvrSim::PollTimeoutMs(long long now) const {
  // The nearest deadline decides, at most a second ahead. With now at 5000 and an answer due at
  // 5300 the result is 300; a deadline already past gives 0.
  long long next = now + 1000;
  for (const Delayed& d : m_delayed) next = std::min(next, d.at);
  for (const auto& c : m_conns) {
    if (c->pauseUntil > now) next = std::min(next, c->pauseUntil);
    if (c->getting) next = std::min(next, std::max(c->nextChunkAt, now));
  }
  if (m_rebootAt) next = std::min(next, m_rebootAt);
  // A value of -1 sets no deadline, since that recorder does not come back.
  if (m_downUntil > 0) next = std::min(next, m_downUntil);
  return static_cast<int>(std::clamp<long long>(next - now, 0, 1000));
}

void CNvrSim::Run() {
  std::vector<pollfd> fds;
  while (!m_stop) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      long long now = NowMs();
      if (m_dropAll) {
        // Dropping the unsent output lets the removal below take these connections in the same
        // round; otherwise they would wait until tx had been written.
        for (auto& c : m_conns) c->closing = true, c->tx.clear();
        m_dropAll = false;
      }
      if (m_rebootAt && now >= m_rebootAt) GoDown(now);
      if (m_downUntil > 0 && now >= m_downUntil) m_downUntil = 0;
      // Sends due answers one at a time. An answer whose connection has gone matches no id and is
      // thrown away; ids count upward, so it does not reach a newer client instead.
      while (!m_delayed.empty()) {
        auto due = std::find_if(m_delayed.begin(), m_delayed.end(), [&](const Delayed& d) { return d.at <= now; });
        if (due == m_delayed.end()) break;
        for (auto& c : m_conns)
          if (c->id == due->connId) Queue(*c, due->frame);
        m_delayed.erase(due);
      }
      // Runs before the removal, because it may close a connection.
      for (auto& c : m_conns) PumpDownload(*c, now);
      m_conns.erase(std::remove_if(m_conns.begin(), m_conns.end(),
                                   [this](const std::unique_ptr<Conn>& c) {
                                     // A connection goes once its socket is closed, or once it is
                                     // closing and its last output has left.
                                     if (c->fd >= 0 && !(c->closing && c->tx.empty())) return false;
                                     CloseConn(*c);
                                     return true;
                                   }),
                    m_conns.end());
      fds.clear();
      fds.push_back({m_wakeFd, POLLIN, 0});
      fds.push_back({m_listenFd, POLLIN, 0});
      for (auto& c : m_conns) {
        short ev = 0;
        if (!c->closing && c->pauseUntil <= now) ev |= POLLIN;
        // Output is asked for only when there is some: an idle socket is nearly always writable,
        // and poll would return at once each time.
        if ((c->secured && !c->tx.empty()) || c->tls->WantsWrite()) ev |= POLLOUT;
        fds.push_back({c->fd, ev, 0});
      }
      fds[0].revents = 0;
      int timeout = PollTimeoutMs(now);
      for (auto& c : m_conns)
        if (HoldsDecrypted(*c, now)) timeout = 0;
      // Released so that other threads can call in while the loop sleeps. It must be locked again
      // before the scope ends, because the guard unlocks it there.
      m_mutex.unlock();
      int n = poll(fds.data(), fds.size(), timeout);
      m_mutex.lock();
      if (n <= 0) continue;
      now = NowMs();
      if (fds[0].revents & POLLIN) {
        uint64_t count;
        // Reading resets the counter; otherwise the descriptor would stay readable and poll would
        // no longer wait.
        while (read(m_wakeFd, &count, sizeof count) > 0) {
        }
      }
      // Connections polled are the first ones of the list; new ones come after.
      size_t polled = fds.size() - 2;
      // Slots 0 and 1 hold the wake and listening descriptors, so connection i has slot i + 2.
      // Connections are erased only at the top of a round, which keeps the two lists in step here.
      for (size_t i = 0; i < polled && i < m_conns.size(); ++i) {
        Conn& c = *m_conns[i];
        short re = fds[i + 2].revents;
        if (c.fd < 0) continue;
        if (!c.secured) {
          if (re) Secure(c, now);
          continue;
        }
        if ((re & (POLLIN | POLLHUP | POLLERR)) || HoldsDecrypted(c, now)) ReadFrom(c, now);
        // ReadFrom may have closed the connection, so fd is tested again before writing.
        if (c.fd >= 0 && (re & POLLOUT)) WriteTo(c);
      }
      if (fds[1].revents & POLLIN) Accept(now);
    }
  }
}

void CNvrSim::Accept(long long) {
  // Takes all waiting clients; the socket does not block, so an empty queue ends the loop.
  for (;;) {
    int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // The listening socket stays open during a reboot: a client connects and is cut off at once.
    if (m_downUntil != 0) {
      ::close(fd);  // still rebooting: nobody answers
      continue;
    }
    auto c = std::make_unique<Conn>();
    c->id = m_nextConnId++;
    c->fd = fd;
    c->tls = std::make_unique<mirtel::TlsStream>(m_tls.get(), fd, true);
    c->nonce = mirtel::MakeNonce();
    Queue(*c, Pack(Hello{c->nonce}));  // leaves once TLS is up
    m_conns.push_back(std::move(c));
  }
}

// Takes over a connection whose TLS handshake was done elsewhere, so it starts out secured and its
// binding can be read straight away. The descriptor belongs to the simulator from here on and is
// closed even when the connection is turned down.
void CNvrSim::Adopt(int fd, std::unique_ptr<mirtel::TlsStream> tls) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_downUntil != 0 || !tls) {
    ::close(fd);  // rebooting: nobody answers
    return;
  }
  auto c = std::make_unique<Conn>();
  c->id = m_nextConnId++;
  c->fd = fd;
  c->tls = std::move(tls);
  c->secured = true;
  c->binding = c->tls->ChannelBinding();
  c->nonce = mirtel::MakeNonce();
  Queue(*c, Pack(Hello{c->nonce}));
  m_conns.push_back(std::move(c));
  Wake();
}

// The TLS stream goes before the descriptor it works on. The entry itself stays in m_conns until
// the loop removes it, so references held by the callers remain valid; they check fd instead.
// Calling it twice does no harm.
void CNvrSim::CloseConn(Conn& c) {
  c.tls.reset();
  if (c.fd >= 0) ::close(c.fd);
  c.fd = -1;
  c.tx.clear();
}

void CNvrSim::Secure(Conn& c, long long) {
  mirtel::TlsStream::Io io = c.tls->Handshake();
  // The handshake needs more traffic, and the next poll event continues it.
  if (io == mirtel::TlsStream::kWant) return;
  if (io != mirtel::TlsStream::kOk) return CloseConn(c);
  c.secured = true;
  c.binding = c.tls->ChannelBinding();
  // The hello queued at accept time can leave now, without waiting for another round.
  WriteTo(c);
}

void CNvrSim::WriteTo(Conn& c) {
  while (c.fd >= 0 && c.secured && !c.tx.empty()) {
    size_t put = 0;
    mirtel::TlsStream::Io io = c.tls->Write(c.tx.data(), std::min<size_t>(c.tx.size(), 64 * 1024), put);
    if (io == mirtel::TlsStream::kWant) return;
    if (io != mirtel::TlsStream::kOk) return CloseConn(c);
    // TLS may take only part of the block; just that part is removed, and the rest stays first in
    // line.
    c.tx.erase(0, put);
  }
}

// Drops the frame without a word when the connection is closed or closing. A last answer must
// therefore be queued before closing is set, as HandleLogin does.
void CNvrSim::Queue(Conn& c, std::string frame) {
  if (c.fd >= 0 && !c.closing) c.tx += frame;
}

void CNvrSim::ReadFrom(Conn& c, long long now) {
  // Everything TLS holds decrypted, so none waits behind a poll that will not wake.
  do {
    char buf[64 * 1024];
    size_t n = 0;
    mirtel::TlsStream::Io io = c.tls->Read(buf, sizeof buf, n);
    if (io == mirtel::TlsStream::kWant) return;
    if (io != mirtel::TlsStream::kOk) return CloseConn(c);
    // Kept for ReceivedBytes(). The limit is tested before the append, so the last block may run a
    // little past it.
    if (m_received.size() < kMaxReceivedKept) m_received.append(buf, n);
    c.parser.Feed(buf, n);
    mirtel::Frame frame;
    mirtel::FrameParser::Result r = mirtel::FrameParser::kNeedMore;
    // One read can hold several frames or part of one; the parser keeps an incomplete rest for the
    // next Feed. A handler may close the connection, hence the test before each frame.
    while (c.fd >= 0 && !c.closing && (r = c.parser.Next(frame)) == mirtel::FrameParser::kFrame)
      HandleFrame(c, frame, now);
    if (c.fd >= 0 && r == mirtel::FrameParser::kError) return CloseConn(c);
  } while (HoldsDecrypted(c, now));
}

// Records TLS decrypted ahead of a pause do not wake poll again.
bool CNvrSim::HoldsDecrypted(const Conn& c, long long now) const {
  return c.fd >= 0 && c.secured && !c.closing && c.pauseUntil <= now && c.tls->Pending();
}

void CNvrSim::HandleFrame(Conn& c, const mirtel::Frame& frame, long long now) {
  // Until login succeeds, all frames go to HandleLogin, so no request is served before it.
  if (!c.loggedIn) return HandleLogin(c, frame);
  switch (frame.type) {
    case kKeepAlive: return Queue(c, Pack(KeepAlive{}));
    // Not closed at once: answers already queued still go out.
    case kBye: c.closing = true; return;
    case kGet:
    case kSet:
    case kSysCtl: return HandleRequest(c, frame, now);
    case kRestore: {
      // A recorder that never answers its factory reset (the fault under the message's type).
      if (auto it = m_faults.find(kRestore); it != m_faults.end() && it->second.drop) return;
      // A factory reset brings back the default settings and the account from the options. The
      // cloud id, software version and online map carry over, and the configuration file is
      // rebuilt to match.
      NvrState fresh = DefaultNvrState(m_state.channels, m_options.user, m_options.password);
      fresh.cloudId = m_state.cloudId;
      fresh.softwareVersion = m_state.softwareVersion;
      fresh.onlineMap = m_state.onlineMap;
      fresh.configFile = BuildConfigFile(fresh);
      m_state = fresh;
      return Queue(c, Pack(RestoreResult{0}, frame.seq));
    }
    case kReboot: return ScheduleReboot(now, m_state.softwareVersion);
    case kPutBegin:
    case kPutData:
    case kPutEnd: return HandlePut(c, frame, now);
    case kGetFile: {
      GetFile get;
      if (Unpack(frame, get) && get.value == kConfigFile && !c.getting && !c.putting) return StartGetFile(c, frame.seq);
      // A first value of 1 refuses the download, either for an unknown file or because a transfer
      // is already running.
      return Queue(c, Pack(FileBegin{1, 0}, frame.seq));
    }
  }
}

void CNvrSim::HandleLogin(Conn& c, const mirtel::Frame& frame) {
  Login login;
  // Anything but a login at this point ends the connection without an answer.
  if (!Unpack(frame, login)) {
    c.closing = true;
    return;
  }
  // The client gets no answer while the connection stays open, so its own timeout has to act.
  if (m_hangLogin) return;
  const NvrAccount* account = FindLoginAccount(m_state, login.user);
  int result = kLoginRefused;
  // Unavailable takes precedence over a correct password. The proof covers this connection's nonce
  // and TLS binding, so one made for another connection does not match.
  if (m_refuseLogin) result = kLoginUnavailable;
  else if (m_options.impostor ||
           (account &&
            mirtel::SameSecret(login.proof, mirtel::ClientProof(c.nonce, c.binding, login.user, account->password))))
    result = kLoginOk;
  // Without the impostor option, kLoginOk implies that an account was found, so its password can
  // be read below.
  LoginResult answer{result, m_state.channels, m_state.onlineMap, ""};
  // An impostor does not know the password it would have to prove.
  if (result == kLoginOk)
    answer.recorderProof = mirtel::DeviceProof(login.clientNonce, c.binding, login.user,
                                               m_options.impostor ? std::string() : account->password);
  // Must precede closing, because Queue drops frames for a closing connection.
  Queue(c, Pack(answer, frame.seq));
  if (result != kLoginOk) {
    c.closing = true;
    return;
  }
  c.loggedIn = true;
  ++m_logins;
}

void CNvrSim::HandleRequest(Conn& c, const mirtel::Frame& frame, long long now) {
  NvrRequest req;
  req.type = frame.type;
  if (frame.type == kGet) {
    Get get;
    if (!Unpack(frame, get)) return;
    req.command = get.value;
  } else {
    Set set;  // SET and SYSCTL share the layout
    // Retyped on a copy so that it unpacks as a Set; the original type still decides the handling
    // further down.
    mirtel::Frame same = frame;
    same.type = kSet;
    if (!Unpack(same, set)) return;
    req.command = set.command;
    req.text = set.text;
  }
  // Noted before any fault applies, so a request whose answer is dropped or refused is still
  // recorded.
  if (m_requests.size() < kMaxRequestsKept) m_requests.push_back(req);
  std::string text;
  // The recorder answers a get of its system-control commands like the control itself.
  if (frame.type == kGet ||
      (frame.type == kSysCtl && (req.command == 3000 || req.command == 3020 || req.command == 3500))) {
    bool known = AnswerText(m_state, req.command, NowUtc(), text);
    return Answer(c, frame.seq, req.command, known, text, now);
  }
  // A recorder that refuses a change (or a reboot) keeps what it had.
  auto fault = m_faults.find(req.command);
  // Returns before ApplyRequest, so the state is left alone; Answer still applies the command's
  // other faults.
  if (fault != m_faults.end() && fault->second.refuse) return Answer(c, frame.seq, req.command, false, "", now);
  if (frame.type == kSysCtl && req.command == 3010) {
    // The answer is queued first, and the grace period gives it time to leave before the
    // connections close.
    Answer(c, frame.seq, req.command, true, "", now);
    return ScheduleReboot(now, m_state.softwareVersion);
  }
  bool ok = ApplyRequest(m_state, req.command, req.text, NowUtc());
  // Rebuilt after each successful change, so the next configuration download contains it.
  if (ok) m_state.configFile = BuildConfigFile(m_state);
  Answer(c, frame.seq, req.command, ok, "", now);
}

// Applies the command's faults to its answer. drop wins over disconnect, and both end here; the
// remaining faults combine.
void CNvrSim::Answer(Conn& c, uint32_t seq, int command, bool ok, const std::string& text, long long now) {
  NvrFault fault;
  auto it = m_faults.find(command);
  if (it != m_faults.end()) fault = it->second;
  if (fault.drop) return;
  if (fault.disconnect) return CloseConn(c);
  std::string body = text;
  // Cuts the text in half and leaves a tag and a quote open: "abcdef" becomes abc<".
  if (fault.malformed) body = body.substr(0, body.size() / 2) + "<\"";
  if (fault.children) body = "<Wrapper>\r\n" + body + "\r\n</Wrapper>";
  // An otherCommand of 0 means the answer carries its own command. A refuse fault reports failure
  // even when the request went well.
  int word = AnswerWord(fault.otherCommand ? fault.otherCommand : command, ok && !fault.refuse ? 0 : 1);
  std::string frame = Pack(dravik::Answer{word, body}, seq);
  // Sends at least one answer; with copies at 3, three identical frames share one sequence number.
  for (int i = 0; i < std::max(1, fault.copies); ++i) {
    // Stored by connection id rather than by reference, since the connection may be gone when the
    // answer falls due.
    if (fault.delayMs > 0) m_delayed.push_back(Delayed{now + fault.delayMs, c.id, frame});
    else Queue(c, frame);
  }
}

// ---- Transfers ----

void CNvrSim::HandlePut(Conn& c, const mirtel::Frame& frame, long long now) {
  PutBegin begin;
  PutData data;
  // Unpack succeeds only for the matching kind of frame, and so tells the begin frame from data.
  if (Unpack(frame, begin)) {
    if (c.putting || c.getting || (begin.kind != kConfigFile && begin.kind != kFirmware))
      return Queue(c, Pack(PutResult{1}, frame.seq));
    c.putting = true;
    c.putKind = begin.kind;
    c.putSize = begin.size;
    c.putSeq = frame.seq;
    c.putData.clear();
    return;
  }
  // Also swallows the data frames a client sends on after its upload was refused or broken off.
  if (!c.putting || frame.seq != c.putSeq) return;
  if (Unpack(frame, data)) {
    c.putData += data.bytes;
    // More bytes than announced end the upload with a failure.
    if (static_cast<int64_t>(c.putData.size()) > c.putSize) {
      c.putting = false;
      return Queue(c, Pack(PutResult{1}, c.putSeq));
    }
    // Vanishes once half has arrived: with 1000 bytes announced, at the 500th or later.
    if (m_vanish && c.putData.size() * 2 >= static_cast<size_t>(c.putSize)) return CloseConn(c);
    // 300 of 1000 bytes give 30; an announced size of 0 counts as complete and avoids the
    // division.
    int percent = c.putSize ? static_cast<int>(c.putData.size() * 100 / c.putSize) : 100;
    Queue(c, Pack(PutProgress{percent}, c.putSeq));
    if (m_transferDelayMs > 0) c.pauseUntil = now + m_transferDelayMs;
    return;
  }
  if (frame.type == kPutEnd) FinishPut(c);
}

void CNvrSim::FinishPut(Conn& c) {
  c.putting = false;
  // Fewer bytes than announced fail the upload, and then neither the configuration nor the
  // firmware is looked at.
  bool whole = static_cast<int64_t>(c.putData.size()) == c.putSize;
  std::string version;
  bool ok = whole && !m_failTransfers;
  if (ok && c.putKind == kConfigFile) ok = ApplyConfigFile(m_state, c.putData);
  if (ok && c.putKind == kFirmware) ok = ReadFirmwareVersion(c.putData, version);
  // Queued before the reboot is scheduled below, so the client learns the result before it is cut
  // off.
  Queue(c, Pack(PutResult{ok ? 0 : 1}, c.putSeq));
  c.putData.clear();
  // A new firmware takes effect through a reboot, also when it is the same.
  if (ok && c.putKind == kFirmware) ScheduleReboot(NowMs(), version);
}

void CNvrSim::StartGetFile(Conn& c, uint32_t seq) {
  c.getting = true;
  c.getSeq = seq;
  // A copy, so changes made during the download do not mix into the file being sent.
  c.getData = m_state.configFile;
  c.getPos = 0;
  c.nextChunkAt = 0;
  Queue(c, Pack(FileBegin{0, static_cast<int64_t>(c.getData.size())}, seq));
}

void CNvrSim::PumpDownload(Conn& c, long long now) {
  // Fills tx up to the high-water mark and returns; the loop calls again in its next round.
  while (c.getting && c.fd >= 0 && c.tx.size() < kDownloadHighWater && now >= c.nextChunkAt) {
    // The test for getPos above 0 lets at least one chunk go first, so the client sees the
    // transfer begin before it breaks off.
    if (m_vanish && c.getPos * 2 >= c.getData.size() && c.getPos > 0) return CloseConn(c);
    size_t n = std::min<size_t>(kMaxChunk, c.getData.size() - c.getPos);
    // A failing transfer stops at the halfway point; the zero length leads to the end frame below,
    // which then reports 1.
    if (m_failTransfers && c.getPos * 2 >= c.getData.size()) n = 0;
    if (n > 0) {
      Queue(c, Pack(FileData{c.getData.substr(c.getPos, n)}, c.getSeq));
      c.getPos += n;
    }
    // The zero length also ends the download of an empty file, which sends no data frames at all.
    if (n == 0 || c.getPos >= c.getData.size()) {
      Queue(c, Pack(FileEnd{m_failTransfers ? 1 : 0}, c.getSeq));
      c.getting = false;
      c.getData.clear();
      return;
    }
    // now does not advance inside this loop, so with a delay set only one chunk leaves per call.
    if (m_transferDelayMs > 0) c.nextChunkAt = now + m_transferDelayMs;
  }
}

// ---- Reboots ----

void CNvrSim::ScheduleReboot(long long now, const std::string& newVersion) {
  // A further request within the grace period does not put the reboot off.
  if (!m_rebootAt) m_rebootAt = now + kRebootGraceMs;
  m_pendingVersion = newVersion;
}

void CNvrSim::GoDown(long long now) {
  m_rebootAt = 0;
  // Closes without flushing. The emptied entries are removed later in the same round.
  for (auto& c : m_conns) CloseConn(*c);
  m_delayed.clear();
  if (!m_pendingVersion.empty()) m_state.softwareVersion = m_pendingVersion;
  // 0 means running, -1 down for good and a positive value the time of return. The switch is read
  // only here, so turning it off later does not bring a lost recorder back.
  m_downUntil = m_neverReturn ? -1 : now + std::max(1, m_options.rebootDownMs);
}

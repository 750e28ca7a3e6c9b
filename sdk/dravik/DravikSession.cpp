/*
 * Keeps one TLS connection to a recorder and carries requests, events and file transfers over it.
 * Open logs in on the caller's thread and then starts the session's own thread, which serves the
 * connection and, after a loss, reconnects if allowed. From then on callers only append packed
 * frames to m_tx under m_mutex and wake that thread, which does the sending and turns incoming
 * frames into answers, status posts and transfer steps. The socket, TLS stream and parser have no
 * lock: they belong to the thread running the connection, so Close joins it before touching them.
 * Posts to the dispatcher are made with m_mutex released.
 */
#include "sdk/dravik/DravikSession.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "sdk/dravik/DravikDispatcher.h"
#include "sys/PeerStop.h"
#include "sys/SysLog.h"
#include "sys/ThreadAltStack.h"

using namespace dravik;

namespace {

constexpr int kLogInfo = 6;
constexpr int kLogFailure = 3;
// The upload is read from its file only while less than this is queued.
constexpr size_t kUploadHighWater = 256 * 1024;
// A caller that queues more than this without the recorder reading is told busy.
constexpr size_t kMaxQueuedBytes = 8 * 1024 * 1024;
// Requests whose answers are still taken; older ones are forgotten.
constexpr size_t kMaxAwaited = 4096;
// TLS records decrypted in one turn before the thread looks at its other work.
constexpr int kReadsPerTurn = 16;

// The steady clock keeps deadlines right when the wall clock is changed.
long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A passed deadline gives 0, since a negative time-out would make poll wait forever; the cap keeps
// the value within an int.
int Remaining(long long deadlineMs) {
  long long left = deadlineMs - NowMs();
  return left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 60000));
}

// Waits for `events` on fd or for abortFd to become readable. 1 ready,
// 0 time-out or abort, -1 error.
int WaitFor(int fd, short events, int abortFd, long long deadlineMs) {
  for (;;) {
    pollfd fds[2] = {{fd, events, 0}, {abortFd, POLLIN, 0}};
    int n = poll(fds, abortFd >= 0 ? 2 : 1, Remaining(deadlineMs));
    // The remaining time is worked out anew on each round, so signals cannot stretch the wait.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) return 0;
    // An abort wins even when fd is ready too. An error or hang-up on fd counts as ready, and the
    // caller's next call on it reports the failure.
    if (abortFd >= 0 && (fds[1].revents & POLLIN)) return 0;
    return 1;
  }
}

// The first read takes the whole eventfd count and resets it, however many wakes came; the next
// one fails because the fd does not block, and ends the loop.
void Drain(int fd) {
  uint64_t count;
  while (read(fd, &count, sizeof count) > 0) {
  }
}

}  // namespace

CDravikSession::CDravikSession(int handle, std::string address, int port, std::string user, kavo::SecretString password,
                               const DravikOptions& options, SSL_CTX* tls, std::shared_ptr<mirtel::PinStore> pins,
                               CDravikDispatcher& dispatcher, const std::atomic<bool>& autoReconnect)
    : m_handle(handle),
      m_address(std::move(address)),
      m_port(port),
      m_user(std::move(user)),
      m_password(std::move(password)),
      m_options(options),
      m_dispatcher(dispatcher),
      m_autoReconnect(autoReconnect),
      m_tlsCtx(tls),
      m_pins(std::move(pins)) {
  m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Answers carry the recorder's passwords (its account list): no copy of
  // what came stays behind the parser, in this thread's stack or in freed
  // memory.
  m_parser.WipeConsumed();
}

CDravikSession::~CDravikSession() {
  Close();
  if (m_wakeFd >= 0) ::close(m_wakeFd);
}

// The first login runs on the caller's thread: the program's close cuts it
// off, so a recorder that takes the connection and stays silent holds no
// close for the login's time-out.
int CDravikSession::Open() {
  if (m_wakeFd < 0) return DRAVIK_E_ARGS;
  if (kavo::PeerExchangesStopped()) return DRAVIK_E_OFFLINE;
  // This attempt is cut off by the program-wide stop; later ones, made on the session's thread,
  // are cut off by m_wakeFd.
  int rc = Handshake(kavo::PeerStopFd());
  if (rc != DRAVIK_OK) return rc;
  // Started only after a successful login, so a failed Open leaves no thread behind.
  m_thread = std::thread([this] { Run(); });
  return DRAVIK_OK;
}

// The stop flag is set before the wake, so the woken thread is sure to see it. A second call finds
// no thread, no socket and no transfer, which lets the destructor call it again after Logout.
void CDravikSession::Close() {
  m_stop = true;
  Wake();
  if (m_thread.joinable()) m_thread.join();
  if (m_fd >= 0 && m_tls) {
    std::string bye = Pack(Bye{});
    size_t put = 0;
    (void)m_tls->Write(bye.data(), bye.size(), put);
  }
  CloseSocket();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_online = false;
  if (m_transfer.file) std::fclose(m_transfer.file);
  // A download cut off here leaves no partial file, and no status is posted for it.
  if (m_transfer.kind == Transfer::kDownload) std::remove(m_transfer.tmpPath.c_str());
  m_transfer = Transfer{};
}

void CDravikSession::Wake() {
  uint64_t one = 1;
  if (m_wakeFd >= 0) (void)!write(m_wakeFd, &one, sizeof one);
}

void CDravikSession::CloseSocket() {
  // The stream goes before the descriptor it works on. The -1 set below is what sends Run to
  // Reconnect.
  m_tls.reset();
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

void CDravikSession::PostStatus(int type, std::string data) {
  m_dispatcher.PostStatus(m_handle, type, std::move(data));
}

// The state is copied under the lock and posted after it, because post may take the dispatcher's
// lock, which comes before the session's in the lock order. An offline session posts nothing.
void CDravikSession::Replay(const Post& post) {
  int channels;
  std::string map;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_online) return;
    channels = m_channels;
    map = m_onlineMap;
  }
  post(m_handle, DRAVIK_EVENT_LOGIN_OK, "");
  post(m_handle, DRAVIK_EVENT_CHANNEL_COUNT, std::to_string(channels));
  post(m_handle, DRAVIK_EVENT_ONLINE_MAP, map);
}

// ---- Connecting and logging in ----

int CDravikSession::ConnectTo(const DravikTarget& target, int abortFd, long long deadlineMs) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string port = std::to_string(target.port);
  if (getaddrinfo(target.host.c_str(), port.c_str(), &hints, &found) != 0 || !found) return -1;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int rc = fd < 0 ? -1 : connect(fd, found->ai_addr, found->ai_addrlen);
  freeaddrinfo(found);
  if (fd < 0) return -1;
  if (rc != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  // A non-blocking connect is still under way here. The socket turns writable when it ends, well
  // or badly, and only SO_ERROR tells which.
  if (rc != 0) {
    int err = 0;
    socklen_t len = sizeof err;
    if (WaitFor(fd, POLLOUT, abortFd, deadlineMs) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 ||
        err != 0) {
      ::close(fd);
      return -1;
    }
  }
  int one = 1;
  // Small request frames leave at once instead of being held back to be joined with later ones.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// Waits for what the TLS session asked for (reading or writing).
bool CDravikSession::WaitTls(int abortFd, long long deadlineMs) {
  // A TLS read can need the socket writable and a write can need it readable, so the stream is
  // asked rather than the direction assumed.
  return WaitFor(m_fd, m_tls->WantsWrite() ? POLLOUT : POLLIN, abortFd, deadlineMs) == 1;
}

bool CDravikSession::ReadFrame(mirtel::Frame& frame, int abortFd, long long deadlineMs) {
  for (;;) {
    // The parser is asked before the socket, since one read may have brought several frames. What
    // follows the frame returned stays in the parser for the next call or for ServeConnection.
    mirtel::FrameParser::Result r = m_parser.Next(frame);
    if (r == mirtel::FrameParser::kFrame) return true;
    if (r == mirtel::FrameParser::kError) return false;
    char buf[4096];
    size_t got = 0;
    mirtel::TlsStream::Io io = m_tls->Read(buf, sizeof buf, got);
    if (io == mirtel::TlsStream::kOk) FeedWiped(buf, got);
    else if (io != mirtel::TlsStream::kWant || !WaitTls(abortFd, deadlineMs)) return false;
  }
}

bool CDravikSession::WriteAll(const std::string& bytes, int abortFd, long long deadlineMs) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    size_t put = 0;
    // After kWant the next round passes the same bytes and length again, as a TLS retry must.
    mirtel::TlsStream::Io io = m_tls->Write(bytes.data() + sent, bytes.size() - sent, put);
    if (io == mirtel::TlsStream::kOk) sent += put;
    else if (io != mirtel::TlsStream::kWant || !WaitTls(abortFd, deadlineMs)) return false;
  }
  return true;
}

// Built from the address the caller gave, not the resolved target: address "cam" and port 8000
// give "dravik:cam:8000".
std::string CDravikSession::PinKey() const { return "dravik:" + m_address + ":" + std::to_string(m_port); }

// TLS up and the recorder's certificate the one pinned for its address, or
// none pinned yet: nothing of the login leaves before that. A certificate
// is pinned only after the recorder proved the password (LogIn).
// A peer that never answers the handshake is silent (DRAVIK_E_TIMEOUT),
// not one with another certificate.
int CDravikSession::SecureChannel(int abortFd, long long deadlineMs) {
  m_tls = std::make_unique<mirtel::TlsStream>(m_tlsCtx, m_fd, false);
  for (;;) {
    mirtel::TlsStream::Io io = m_tls->Handshake();
    if (io == mirtel::TlsStream::kOk) break;
    if (io != mirtel::TlsStream::kWant || !WaitTls(abortFd, deadlineMs)) {
      // Still wanting I/O here means that the wait ended by time-out or abort, not that TLS
      // failed.
      const bool silent = io == mirtel::TlsStream::kWant;
      kavo::SysLog(kLogFailure, "dravik %d: TLS failed: %s", m_handle, silent ? "timed out" : m_tls->Error().c_str());
      return silent ? DRAVIK_E_TIMEOUT : DRAVIK_E_CERTIFICATE;
    }
  }
  return mirtel::PeerCertificateTrusted(*m_pins, PinKey(), m_tls->PeerFingerprint(), "dravik") ? DRAVIK_OK
                                                                                               : DRAVIK_E_CERTIFICATE;
}

int CDravikSession::Handshake(int abortFd) {
  DravikTarget target;
  if (!ResolveDravikTarget(m_address, m_port, target)) {
    kavo::SysLog(kLogFailure, "dravik %d: no recorder known at the address given", m_handle);
    return DRAVIK_E_ARGS;
  }
  // One deadline covers connecting, TLS and login together: of 10000 ms, a connect that took 3000
  // leaves 7000 for the rest.
  const long long deadline = NowMs() + m_options.loginTimeoutMs;
  // Bytes left from an earlier connection would otherwise be taken for the new greeting.
  m_parser.Clear();
  m_fd = ConnectTo(target, abortFd, deadline);
  if (m_fd < 0) {
    kavo::SysLog(kLogFailure, "dravik %d: cannot connect to %s:%d", m_handle, target.host.c_str(), target.port);
    return DRAVIK_E_OFFLINE;
  }
  if (const int secure = SecureChannel(abortFd, deadline); secure != DRAVIK_OK) {
    CloseSocket();
    return secure;
  }
  int rc = LogIn(target, abortFd, deadline);
  // Each failure leaves m_fd at -1, so the session's thread can simply try again.
  if (rc != DRAVIK_OK) CloseSocket();
  return rc;
}

// The recorder speaks first with its nonce, the client answers with a proof of the password, and
// the result must carry the recorder's own proof. The password itself is never sent.
int CDravikSession::LogIn(const DravikTarget& target, int abortFd, long long deadlineMs) {
  // Mixed into both proofs, this ties them to the present TLS session, so a proof passed on from
  // another connection does not match.
  const std::string binding = m_tls->ChannelBinding();
  mirtel::Frame frame;
  Hello hello;
  if (!ReadFrame(frame, abortFd, deadlineMs) || !Unpack(frame, hello) || hello.bytes.empty() ||
      hello.bytes.size() > kMaxNonce) {
    kavo::SysLog(kLogFailure, "dravik %d: no greeting from %s:%d", m_handle, target.host.c_str(), target.port);
    return DRAVIK_E_OFFLINE;
  }
  // A fresh nonce for each login keeps a recorded recorder proof from being accepted again.
  const std::string clientNonce = mirtel::MakeNonce();
  Login login{m_user, mirtel::ClientProof(hello.bytes, binding, m_user, m_password), clientNonce};
  if (!WriteAll(Pack(login, 1), abortFd, deadlineMs)) return DRAVIK_E_OFFLINE;
  LoginResult result;
  if (!ReadFrame(frame, abortFd, deadlineMs) || !Unpack(frame, result)) {
    kavo::SysLog(kLogFailure, "dravik %d: no login answer from %s:%d", m_handle, target.host.c_str(), target.port);
    return DRAVIK_E_TIMEOUT;
  }
  if (result.result != kLoginOk) {
    kavo::SysLog(kLogFailure, "dravik %d: login refused by %s:%d (%d)", m_handle, target.host.c_str(), target.port,
                 result.result);
    return DRAVIK_E_LOGIN;
  }
  // A peer that takes any login but cannot prove the password is not the
  // recorder, whatever address it holds: it gets nothing.
  if (!mirtel::SameSecret(result.recorderProof, mirtel::DeviceProof(clientNonce, binding, m_user, m_password))) {
    kavo::SysLog(kLogFailure,
                 "dravik %d: recorder %s:%d failed the password proof check (it took the login but did not prove "
                 "that it knows the password): refused, its certificate is not pinned",
                 m_handle, target.host.c_str(), target.port);
    return DRAVIK_E_PROOF;
  }
  // Only now, with the password proved, may an unknown certificate be pinned.
  if (!mirtel::PinProvenCertificate(*m_pins, PinKey(), m_tls->PeerFingerprint(), "dravik")) return DRAVIK_E_CERTIFICATE;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_online = true;
  m_channels = result.channels;
  // A map that fails the check is replaced by one '0' per channel, so 4 channels give "0000".
  m_onlineMap = IsOnlineMap(result.online) ? result.online : std::string(static_cast<size_t>(result.channels), '0');
  // Requests of the previous connection must neither be sent on this one nor matched with its
  // answers.
  m_tx.clear();
  m_awaited.clear();
  m_awaitedOrder.clear();
  // Both clocks start at the login; old times would make the new connection look dead at once.
  m_lastRx = m_lastTx = NowMs();
  kavo::SysLog(kLogInfo, "dravik %d: logged in to %s:%d, %d channels", m_handle, target.host.c_str(), target.port,
               result.channels);
  return DRAVIK_OK;
}

// ---- The I/O thread ----

void CDravikSession::Run() {
  kavo::InstallThreadAltStack();
  while (!Stopping()) {
    // ServeConnection comes back only after Lost has closed the socket or when stopping, so an
    // open socket here is always a freshly logged-in one.
    if (m_fd >= 0) {
      ServeConnection();
      continue;
    }
    Reconnect();
  }
}

void CDravikSession::Reconnect() {
  // Waits out the pause between attempts, or less when Close wakes it. With reconnecting switched
  // off the thread keeps cycling here, so switching it on takes effect after the current pause.
  pollfd wake{m_wakeFd, POLLIN, 0};
  (void)poll(&wake, 1, m_options.reconnectMs);
  // Handshake uses m_wakeFd as its abort signal, and a wake left over from the lost connection
  // would cancel it at once. Requests made while offline are refused before they wake, so during
  // the attempt only Close can.
  Drain(m_wakeFd);
  if (Stopping() || !m_autoReconnect.load()) return;
  if (Handshake(m_wakeFd) == DRAVIK_OK) {
    Replay([this](int, int type, std::string data) { PostStatus(type, std::move(data)); });
  } else if (!Stopping()) {
    PostStatus(DRAVIK_EVENT_LOGIN_FAILED);
  }
}

// Refills the send queue and tells whether there is anything to write, which decides if poll
// should watch for POLLOUT.
bool CDravikSession::Pump(long long now) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Queued bytes already show the recorder that this side is alive, so a keep-alive is added only
  // to an empty queue.
  if (now - m_lastTx >= m_options.keepAliveMs && m_tx.empty()) m_tx += Pack(KeepAlive{});
  Transfer& t = m_transfer;
  // For an upload, begun means that PutEnd has been queued; for a download it means that FileBegin
  // has arrived.
  if (t.kind == Transfer::kUpload && !t.begun) {
    while (m_tx.size() < kUploadHighWater && !t.begun) {
      char chunk[kMaxChunk];
      // Never reads past the size announced in PutBegin, even if the file has grown since. An
      // empty file gives 0 and goes straight to PutEnd, and a file of exactly two full chunks ends
      // with the second, without another read.
      size_t want = static_cast<size_t>(std::min<int64_t>(kMaxChunk, t.size - t.done));
      size_t got = want ? std::fread(chunk, 1, want, t.file) : 0;
      if (got > 0) {
        m_tx += Pack(PutData{std::string(chunk, got)}, t.seq);
        t.done += static_cast<int64_t>(got);
      }
      // The end goes out also after a read error; the recorder then finds the
      // size short and refuses the file.
      if (got < kMaxChunk || t.done >= t.size) {
        m_tx += Pack(PutEnd{}, t.seq);
        t.begun = true;
      }
    }
  }
  return !m_tx.empty();
}

// Destroys the caller's bytes once the parser has them; the buffer must not be used afterwards.
void CDravikSession::FeedWiped(char* bytes, size_t size) {
  m_parser.Feed(bytes, size);
  kavo::WipeBytes(bytes, size);
}

// False means that Lost has already closed the connection and m_tls is gone, so the caller must
// leave at once. An incomplete frame is no error and waits for more bytes.
bool CDravikSession::ParseBuffered() {
  mirtel::Frame frame;
  const kavo::WipeOnExit wipeFrame(frame.payload);
  mirtel::FrameParser::Result r;
  while ((r = m_parser.Next(frame)) == mirtel::FrameParser::kFrame) HandleFrame(frame);
  if (r != mirtel::FrameParser::kError) return true;
  Lost(m_parser.Error());
  return false;
}

bool CDravikSession::ReadAvailable() {
  // At most 16 reads of 64 KiB, 1 MiB in a turn, so a flood of data cannot keep the thread from
  // its queue or from the stop flag. What is left is picked up in the next round.
  for (int turn = 0; turn < kReadsPerTurn; ++turn) {
    char buf[64 * 1024];
    size_t got = 0;
    mirtel::TlsStream::Io io = m_tls->Read(buf, sizeof buf, got);
    if (io == mirtel::TlsStream::kWant) return true;
    if (io != mirtel::TlsStream::kOk) {
      Lost(io == mirtel::TlsStream::kClosed ? "connection closed" : m_tls->Error().c_str());
      return false;
    }
    // Any bytes count as a sign of life, not just keep-alives.
    m_lastRx = NowMs();
    FeedWiped(buf, got);
    if (!ParseBuffered()) return false;
  }
  return true;
}

void CDravikSession::WriteQueued() {
  std::lock_guard<std::mutex> lock(m_mutex);
  while (!m_tx.empty()) {
    size_t put = 0;
    // The queue only grows at its end, so a retry after kWant starts with
    // the same bytes, as TLS requires.
    mirtel::TlsStream::Io io = m_tls->Write(m_tx.data(), std::min<size_t>(m_tx.size(), 64 * 1024), put);
    if (io != mirtel::TlsStream::kOk) return;  // a broken stream shows on the next read
    // Only what TLS accepted is removed; the rest stays in front for the next turn.
    m_tx.erase(0, put);
    m_lastTx = NowMs();
  }
}

// Returns true once the connection is lost and false when the session is stopping.
bool CDravikSession::ServeConnection() {
  // Frames that came in with the login answer.
  if (!ParseBuffered()) return true;
  while (!Stopping()) {
    long long now = NowMs();
    if (now - m_lastRx > m_options.deadPeerMs) {
      Lost("nothing heard");
      return true;
    }
    bool writing = Pump(now) || m_tls->WantsWrite();
    // Sleeps until the nearer of the two deadlines: with 30000 ms for a dead peer, 10000 ms for
    // keep-alive, the last receipt 2000 ms ago and the last send 9500 ms ago, 28000 and 500
    // remain, so poll waits 500.
    long long until = std::min(m_lastRx + m_options.deadPeerMs, m_lastTx + m_options.keepAliveMs);
    // Records TLS has already decrypted do not wake poll.
    int timeout = m_tls->Pending() ? 0 : static_cast<int>(std::clamp<long long>(until - now, 1, 1000));
    // POLLOUT is asked for only with something to write; an idle socket is nearly always writable
    // and poll would return without pause.
    pollfd fds[2] = {{m_fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0}, {m_wakeFd, POLLIN, 0}};
    int n = poll(fds, 2, timeout);
    if (n < 0 && errno != EINTR) {
      Lost("poll failed");
      return true;
    }
    if (n < 0) continue;
    // A frame queued before the wake is not missed, since the next round calls Pump before it
    // sleeps again.
    if (fds[1].revents & POLLIN) Drain(m_wakeFd);
    // Writable also leads to a read, because a TLS read may have been waiting for just that;
    // hang-ups and errors are found by reading too.
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLOUT)) || m_tls->Pending()) {
      if (!ReadAvailable()) return true;
    }
    if (fds[0].revents & POLLOUT) WriteQueued();
  }
  return false;
}

// Runs on the session's thread with m_mutex free, because FinishTransfer takes it again. An open
// transfer reports its failure before the login-failed event goes out.
void CDravikSession::Lost(const char* why) {
  kavo::SysLog(kLogFailure, "dravik %d: connection lost (%s)", m_handle, why);
  CloseSocket();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_online = false;
    m_tx.clear();
    // Releases a caller blocked in Restore at once with DRAVIK_E_OFFLINE instead of letting it
    // wait for its time-out.
    m_restoreDone = true;
    m_restoreResult = DRAVIK_E_OFFLINE;
  }
  m_changed.notify_all();
  FinishTransfer(false);
  PostStatus(DRAVIK_EVENT_LOGIN_FAILED);
}

// Leaving the switch by break means that the frame was not understood: it is logged and skipped,
// and the connection stays up. A return means that it has been dealt with.
void CDravikSession::HandleFrame(const mirtel::Frame& frame) {
  switch (frame.type) {
    case kKeepAlive: return;
    case kAnswer: {
      Answer answer;
      if (!Unpack(frame, answer)) break;
      if (!TakeAwaited(frame.seq)) {
        kavo::SysLog(kLogFailure, "dravik %d: dropped an answer whose seq %u names no open request", m_handle,
                     frame.seq);
        return;
      }
      return m_dispatcher.PostAnswer(m_handle, answer.command, std::move(answer.text));
    }
    case kEvent: {
      Event event;
      if (!Unpack(frame, event)) break;
      if (event.command == DRAVIK_EVENT_CHANNEL_COUNT) {
        char* end = nullptr;
        long count = std::strtol(event.text.c_str(), &end, 10);
        // The whole text must be a number in range: "8" passes, "8x" stops at the x and "-1" is
        // below zero. Empty text needs its own test, as strtol reads it as a valid 0.
        if (event.text.empty() || *end || count < 0 || count > kMaxChannels) break;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_channels = static_cast<int>(count);
      } else if (event.command == DRAVIK_EVENT_ONLINE_MAP) {
        if (!IsOnlineMap(event.text)) break;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_onlineMap = event.text;
      } else {
        return;  // only the channel events reach the caller
      }
      return PostStatus(event.command, std::move(event.text));
    }
    case kRestoreResult: {
      RestoreResult result;
      if (!Unpack(frame, result)) break;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A late result of an earlier restore carries another seq and must not answer the present
        // one.
        if (frame.seq != m_restoreSeq || m_restoreDone) return;
        m_restoreDone = true;
        m_restoreResult = result.value == 0 ? DRAVIK_OK : DRAVIK_E_REFUSED;
      }
      m_changed.notify_all();
      return;
    }
    case kPutProgress:
    case kPutResult: return HandleUpload(frame);
    case kFileBegin:
    case kFileData:
    case kFileEnd: return HandleDownload(frame);
    default: break;
  }
  kavo::SysLog(kLogFailure, "dravik %d: skipped a %s frame that is not understood", m_handle, MsgTypeName(frame.type));
}

// ---- Transfers ----

int CDravikSession::StartUpload(int kind, const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_online) return DRAVIK_E_OFFLINE;
  // One transfer at a time, upload or download, since both share m_transfer.
  if (m_transfer.kind != Transfer::kNone) return DRAVIK_E_BUSY;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return DRAVIK_E_FILE;
  // The size is measured beforehand because PutBegin announces it ahead of the data.
  int64_t size = -1;
  if (fseeko(file, 0, SEEK_END) == 0) size = ftello(file);
  if (size < 0 || fseeko(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return DRAVIK_E_FILE;
  }
  if (size > kMaxFileSize) {
    std::fclose(file);
    return DRAVIK_E_TOO_LONG;
  }
  m_transfer = Transfer{};
  m_transfer.kind = Transfer::kUpload;
  m_transfer.fileKind = kind;
  m_transfer.file = file;
  m_transfer.size = size;
  m_transfer.seq = ++m_seq;
  // Queued under the same lock that sets up the transfer, so Pump cannot put data ahead of it.
  m_tx += Pack(PutBegin{kind, size}, m_transfer.seq);
  if (kind == kFirmware) m_upgradeProgress = 0;
  Wake();
  return DRAVIK_OK;
}

int CDravikSession::StartDownload(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_online) return DRAVIK_E_OFFLINE;
  if (m_transfer.kind != Transfer::kNone) return DRAVIK_E_BUSY;
  // Data goes to "cfg.bin.part" for a path of "cfg.bin", so a failed download leaves an existing
  // file untouched.
  std::string tmp = path + ".part";
  FILE* file = std::fopen(tmp.c_str(), "wb");
  if (!file) return DRAVIK_E_FILE;
  m_transfer = Transfer{};
  m_transfer.kind = Transfer::kDownload;
  m_transfer.fileKind = kConfigFile;
  m_transfer.file = file;
  m_transfer.path = path;
  m_transfer.tmpPath = tmp;
  m_transfer.seq = ++m_seq;
  m_tx += Pack(GetFile{kConfigFile}, m_transfer.seq);
  Wake();
  return DRAVIK_OK;
}

void CDravikSession::HandleUpload(const mirtel::Frame& frame) {
  PutProgress progress;
  PutResult result;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_transfer.kind != Transfer::kUpload || frame.seq != m_transfer.seq) return;
    // Progress never moves back and stays within 0 to 99: 35 after 40 leaves 40, and 120 counts as
    // 99.
    if (Unpack(frame, progress)) {
      // 100 is kept for the recorder's final word.
      if (m_transfer.fileKind == kFirmware)
        m_upgradeProgress = std::max(m_upgradeProgress.load(), std::clamp(progress.value, 0, 99));
      return;
    }
    if (!Unpack(frame, result)) return;
  }
  // Called with the lock released, as FinishTransfer takes it itself. A result that comes early
  // also stops Pump from reading the rest of the file.
  FinishTransfer(result.value == 0);
}

void CDravikSession::HandleDownload(const mirtel::Frame& frame) {
  bool finished = false, ok = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    Transfer& t = m_transfer;
    if (t.kind != Transfer::kDownload || frame.seq != t.seq) return;
    FileBegin begin;
    FileData data;
    FileEnd end;
    if (Unpack(frame, begin)) {
      // A second FileBegin ends the transfer as failed, as does a refusal by the recorder.
      finished = t.begun || begin.result != 0;
      t.begun = true;
      t.size = begin.size;
    } else if (Unpack(frame, data)) {
      // The size is checked before writing: with 900 of 1000 bytes stored, a chunk of 200 would
      // make 1100, so it fails and nothing of it is written.
      finished = !t.begun || t.done + static_cast<int64_t>(data.bytes.size()) > t.size ||
                 std::fwrite(data.bytes.data(), 1, data.bytes.size(), t.file) != data.bytes.size();
      t.done += static_cast<int64_t>(data.bytes.size());
    } else if (Unpack(frame, end)) {
      finished = true;
      // Success needs exactly the announced size and a flush that worked, since buffered writes
      // can fail late.
      ok = t.begun && end.value == 0 && t.done == t.size && std::fflush(t.file) == 0;
    } else {
      finished = true;
    }
  }
  if (finished) FinishTransfer(ok);
}

// Takes the transfer out of m_transfer under the lock, so its file is closed only once and the
// slow file work runs unlocked. Without an open transfer it does nothing, which lets Lost call it
// regardless.
void CDravikSession::FinishTransfer(bool ok) {
  Transfer t;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    t = m_transfer;
    m_transfer = Transfer{};
  }
  if (t.kind == Transfer::kNone) return;
  if (t.file && std::fclose(t.file) != 0) ok = false;
  if (t.kind == Transfer::kUpload) {
    if (t.fileKind == kFirmware) m_upgradeProgress = ok ? 100 : -1;
    kavo::SysLog(ok ? kLogInfo : kLogFailure, "dravik %d: upload %s", m_handle, ok ? "done" : "failed");
    return PostStatus(ok ? DRAVIK_EVENT_UPLOAD_DONE : DRAVIK_EVENT_UPLOAD_FAILED);
  }
  // Renamed only after the file closed without error, so the final name never shows a half-written
  // download.
  if (ok && std::rename(t.tmpPath.c_str(), t.path.c_str()) != 0) ok = false;
  if (!ok) std::remove(t.tmpPath.c_str());
  kavo::SysLog(ok ? kLogInfo : kLogFailure, "dravik %d: download %s", m_handle, ok ? "done" : "failed");
  PostStatus(ok ? DRAVIK_EVENT_DOWNLOAD_DONE : DRAVIK_EVENT_DOWNLOAD_FAILED);
}

// ---- Requests ----

int CDravikSession::SendRequest(uint8_t type, int command, const std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_online) return DRAVIK_E_OFFLINE;
  if (m_tx.size() > kMaxQueuedBytes) return DRAVIK_E_BUSY;
  uint32_t seq = ++m_seq;
  // Noted under the same lock that queues the frame, so the answer cannot arrive before its seq is
  // known.
  AwaitAnswer(seq);
  if (type == kGet) m_tx += Pack(Get{command}, seq);
  else if (type == kSet) m_tx += Pack(Set{command, text}, seq);
  else m_tx += Pack(SysCtl{command, text}, seq);
  Wake();
  return DRAVIK_OK;
}

// Needs m_mutex held. Answered seqs stay in m_awaitedOrder, so the limit counts the latest 4096
// requests, answered or not; erasing one already answered changes nothing.
void CDravikSession::AwaitAnswer(uint32_t seq) {
  if (m_awaitedOrder.size() >= kMaxAwaited) {
    m_awaited.erase(m_awaitedOrder.front());
    m_awaitedOrder.pop_front();
  }
  m_awaitedOrder.push_back(seq);
  m_awaited.insert(seq);
}

// One request, one answer: the seq is closed by the first answer, so a
// repeat cannot reach the page again.
bool CDravikSession::TakeAwaited(uint32_t seq) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_awaited.erase(seq) > 0;
}

int CDravikSession::Reboot() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_online) return DRAVIK_E_OFFLINE;
  // No answer is awaited for this seq. The namespace is needed because the method's own name hides
  // the message type.
  m_tx += Pack(dravik::Reboot{}, ++m_seq);
  Wake();
  return DRAVIK_OK;
}

// Blocks the caller until the result comes, the connection is lost, the program stops or the time
// runs out. On the session's own thread it could not succeed, since that thread has to read the
// result.
int CDravikSession::Restore() {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!m_online) return DRAVIK_E_OFFLINE;
  m_restoreSeq = ++m_seq;
  // Cleared before the frame is queued, or the outcome of an earlier restore or a lost connection
  // would end the wait at once.
  m_restoreDone = false;
  m_restoreResult = DRAVIK_E_TIMEOUT;
  m_tx += Pack(dravik::Restore{}, m_restoreSeq);
  Wake();
  if (!kavo::WaitUnlessStopped(m_changed, lock, m_options.restoreTimeoutMs, [this] { return m_restoreDone; }))
    return DRAVIK_E_TIMEOUT;
  return m_restoreResult;
}

/*
 * Runs one device connection as a non-blocking state machine: idle, connecting, TLS handshake,
 * hello, login, online. The owner's loop polls with PollEvents, wakes by NextDeadline and calls
 * OnPoll and OnTimer, which move the state on. Received bytes pass through TLS, the frame parser
 * and the rate gate to HandleFrame, which splits them by login state. Outgoing frames only collect
 * in m_tx, and WriteSome sends them when the socket takes them. Failures of the connection end in
 * Drop, which closes it, reports the outage and sets the time of the next attempt.
 */
#include "sdk/mirtel/MirtelSession.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sdk/mirtel/IMirtelCtrl.h"
#include "sys/SysLog.h"
#include "sys/TextCodec.h"

using namespace mirtel;

namespace {

// PumpUpload stops reading the file at this fill of m_tx. The check comes before a chunk is added,
// so with 64 KiB chunks an upload can lift the buffer to about 320 KiB plus framing.
constexpr size_t kTxHighWater = 256 * 1024;
constexpr size_t kChunk = 64 * 1024;
// Bytes taken from one connection per turn, so a device that sends without
// pause neither grows the input buffer nor starves the others.
constexpr size_t kReadBudget = 256 * 1024;
constexpr int kLogInfo = 6;
constexpr int kLogError = 3;

std::chrono::milliseconds Ms(long ms) { return std::chrono::milliseconds(ms); }

}  // namespace

CMirtelSession::CMirtelSession(long id, std::string address, long port, std::string user, kavo::SecretString password,
                               bool byRegistry, const MirtelOptions& options, SSL_CTX* tls, PinStore* pins)
    : m_id(id),
      m_address(std::move(address)),
      m_port(static_cast<int>(port)),
      m_user(std::move(user)),
      m_password(std::move(password)),
      m_byRegistry(byRegistry),
      m_options(options),
      m_tlsCtx(tls),
      m_pins(pins) {
  // Due at once: the first OnTimer call connects without waiting for reconnectMs.
  m_nextAttempt = Clock::now();
}

CMirtelSession::~CMirtelSession() { Shutdown(); }

// Emits no event and deletes a half-written download. It can run twice, since the file pointers
// and m_fd are reset. m_nextAttempt keeps its value, so a later OnTimer call may connect again.
void CMirtelSession::Shutdown() {
  if (m_upload.file) std::fclose(m_upload.file);
  m_upload = Upload{};
  if (m_download.file) {
    std::fclose(m_download.file);
    std::remove(m_download.tmpPath.c_str());
  }
  m_download = Download{};
  CloseSocket();
  m_state = kIdle;
}

void CMirtelSession::CloseSocket() {
  // Comes before the state is cleared, so that a flood still running when the link closes is also
  // logged.
  ReportFlood(Clock::now(), true);
  // The stream works on m_fd, so it goes first, before the system can hand the same descriptor
  // number to somebody else.
  m_tls.reset();
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  m_tx.clear();
  m_parser.Clear();
  m_binding.clear();
  // These flags describe frames of the connection just closed. If m_timeAsked or m_pongQueued
  // stayed set, the next connection would not ask for the time or answer a PING, because the frame
  // they stand for went with m_tx.
  m_moreToRead = m_pongQueued = m_timeSetQueued = m_timeAsked = m_stalled = false;
}

short CMirtelSession::PollEvents() const {
  if (m_fd < 0) return 0;
  if (m_state == kConnecting) return POLLOUT;
  // During the handshake only the TLS layer decides about writing. Frames in m_tx have to wait
  // until it is done, and asking for POLLOUT on their account would wake the loop for nothing.
  bool wantWrite = (m_tls && m_tls->WantsWrite()) || (m_state != kTlsHandshake && !m_tx.empty());
  // A device past its frames of the second is not read until the next one.
  const bool read = !m_rate.Spent(Clock::now());
  return static_cast<short>((read ? POLLIN : 0) | (wantWrite ? POLLOUT : 0));
}

void CMirtelSession::ReportFlood(Clock::time_point now, bool closing) {
  if (const uint64_t dropped = m_rate.TakeEndedFlood(now, closing))
    kavo::SysLog(kLogError, "Mirtel: MirtelId=%ld, ip=%s flooded its link: %llu frames beyond %d a second dropped",
                 m_id, m_address.c_str(), static_cast<unsigned long long>(dropped), m_rate.FramesPerSecond());
}

void CMirtelSession::Queue(const std::string& frame) { m_tx += frame; }

CMirtelSession::Clock::time_point CMirtelSession::NextDeadline() const {
  // PollEvents leaves out POLLIN while the gate is spent, so the loop has to wake at this time to
  // ask for it again.
  if (m_fd >= 0 && m_rate.Spent(Clock::now())) return m_rate.ReadAgainAt();
  switch (m_state) {
    // A future has no descriptor to poll, so the registry's answer is looked for every 20 ms.
    case kIdle: return m_resolving.valid() ? Clock::now() + Ms(20) : m_nextAttempt;
    case kConnecting:
    case kTlsHandshake:
    case kAwaitHello:
    // Bytes left over from the last turn may already sit in the TLS layer, where poll does not see
    // them. The turn after must therefore come without waiting.
    case kAwaitLogin: return m_moreToRead ? Clock::now() : m_loginDeadline;
    case kOnline: {
      if (m_moreToRead || m_stalled) return Clock::now();
      // The earliest duty wins. With the default options, a device last heard at 0 s and last
      // written to at 5 s gives min(30 s, 15 s), so the loop wakes at 15 s to send a PING.
      auto t = std::min(m_lastRx + Ms(m_options.deadPeerMs), m_lastTx + Ms(m_options.keepAliveMs));
      if (m_countHeld) t = std::min(t, m_countWindowEnd);
      return m_syncEnable ? std::min(t, m_nextSync) : t;
    }
  }
  return m_nextAttempt;
}

// Fills neither b nor info. Callers that need them set them on out.back() right afterwards, so the
// event must stay the last one in the list.
void CMirtelSession::Emit(std::vector<MirtelEvent>& out, MirtelEvent::Kind kind, long a, std::string text) {
  MirtelEvent ev;
  ev.kind = kind;
  ev.id = m_id;
  ev.a = a;
  ev.text = std::move(text);
  out.push_back(std::move(ev));
}

// inet_pton returns 1 only for a dotted IPv4 address. A device added by registry whose address is
// already numeric is therefore connected directly.
bool CMirtelSession::NeedsRegistry() const {
  in_addr probe;
  return m_byRegistry && inet_pton(AF_INET, m_address.c_str(), &probe) != 1;
}

std::string CMirtelSession::RegistryAddress() const {
  if (!m_options.registry.empty()) return m_options.registry;
  const char* env = std::getenv("KAVO_MIRTEL_REGISTRY");
  return env ? env : "127.0.0.1:" + std::to_string(kDefaultRegistryPort);
}

// While a registry query runs, the state stays kIdle and OnTimer calls this again and again: the
// first call starts the query, the later ones look whether it is done.
void CMirtelSession::StartConnect(Clock::time_point now, std::vector<MirtelEvent>& out) {
  if (!NeedsRegistry()) return Connect(m_address, m_port, now, out);
  // The serial registry is asked on a thread of its own: the component's
  // lock, which every command of the interface takes, is never held over
  // the registry's answer.
  if (!m_resolving.valid()) {
    m_loginDeadline = now + Ms(m_options.loginTimeoutMs);
    // The task gets copies of the registry address and the name, so it touches no member of the
    // session while it runs without the lock.
    m_resolving = std::async(std::launch::async, [registry = RegistryAddress(), name = m_address] {
      RegistryAnswer a;
      a.found = QueryRegistry(registry, name, a.host, a.port);
      return a;
    });
    return;
  }
  // A zero wait only asks whether the answer is there and never blocks the network thread.
  if (m_resolving.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  // get() leaves the future invalid, so the next attempt asks the registry anew and follows a
  // device that has moved.
  const RegistryAnswer a = m_resolving.get();
  if (!a.found) {
    Drop("no usable address", now, out);
    return;
  }
  Connect(a.host, a.port, now, out);
}

void CMirtelSession::Connect(const std::string& host, int port, Clock::time_point now, std::vector<MirtelEvent>& out) {
  // One deadline covers TCP connect, TLS and login together. Progress does not extend it, so a
  // peer that answers in small steps cannot hold the session before login.
  m_loginDeadline = now + Ms(m_options.loginTimeoutMs);
  sockaddr_in sa;
  if (!MakeAddress(host, port, sa)) {
    Drop("no usable address", now, out);
    return;
  }
  m_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m_fd < 0) {
    Drop(std::strerror(errno), now, out);
    return;
  }
  // Set before connect, since the usual result is EINPROGRESS: PollEvents then asks for POLLOUT,
  // and OnPoll ends the attempt through FinishConnect.
  m_state = kConnecting;
  if (connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
    FinishConnect(now, out);
  } else if (errno != EINPROGRESS) {
    Drop(std::strerror(errno), now, out);
  }
}

void CMirtelSession::FinishConnect(Clock::time_point now, std::vector<MirtelEvent>& out) {
  int err = 0;
  socklen_t len = sizeof err;
  // POLLOUT only tells that the attempt is over. SO_ERROR tells how it ended, with 0 for a
  // connection that stands.
  getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len);
  if (err != 0) {
    Drop(std::strerror(err), now, out);
    return;
  }
  m_lastRx = m_lastTx = now;
  m_tls = std::make_unique<TlsStream>(m_tlsCtx, m_fd, false);
  m_state = kTlsHandshake;
  // In TLS the client speaks first. Without this call the session would wait for input that the
  // device has no reason to send, until the login deadline.
  ContinueHandshake(now, out);
}

void CMirtelSession::ContinueHandshake(Clock::time_point now, std::vector<MirtelEvent>& out) {
  TlsStream::Io io = m_tls->Handshake();
  if (io == TlsStream::kWant) return;
  if (io != TlsStream::kOk) {
    kavo::SysLog(kLogError, "Mirtel: TLS with MirtelId=%ld, ip=%s failed: %s", m_id, m_address.c_str(),
                 m_tls->Error().c_str());
    Drop("TLS failed", now, out);
    return;
  }
  // Checked before the state leaves kTlsHandshake, so no user name or proof goes to a peer whose
  // certificate is not accepted.
  if (!CertificateTrusted()) {
    LoginRefused("certificate changed", now, out);
    return;
  }
  // The binding enters both password proofs and ties them to this TLS session. It must be set
  // before the hello is handled.
  m_binding = m_tls->ChannelBinding();
  m_state = kAwaitHello;
  m_lastRx = now;
}

// The device's certificate is pinned under the address and port it was
// added with, once the device has proved the password.
std::string CMirtelSession::PinKey() const { return "mirtel:" + m_address + ":" + std::to_string(m_port); }

// Without a pin store no certificate is accepted, and the login ends as refused.
bool CMirtelSession::CertificateTrusted() {
  return m_pins && mirtel::PeerCertificateTrusted(*m_pins, PinKey(), m_tls->PeerFingerprint(), "Mirtel");
}

// Ends running transfers with their own failure events before the connection goes. An outage is
// reported once: m_downReported stays set until the next login, so failed attempts every few
// seconds do not each send an event.
void CMirtelSession::Drop(const char* reason, Clock::time_point now, std::vector<MirtelEvent>& out) {
  const std::string kept = reason ? reason : "";
  const char* why = kept.c_str();
  // Read before the state is reset below, since it decides between a lost device and a failed
  // connect.
  bool wasOnline = m_state == kOnline;
  if (m_upload.active) FailUpload(out);
  if (m_download.active) FinishDownload(false, out);
  CloseSocket();
  m_state = kIdle;
  // The replay ended with the connection. Left set, the flag would make StartDownload refuse
  // downloads by time after the reconnect.
  m_replaying = false;
  m_nextAttempt = now + Ms(m_options.reconnectMs);
  if (wasOnline) {
    kavo::SysLog(kLogInfo, "Mirtel: device lost, MirtelId=%ld, ip=%s, port=%d: %s", m_id, m_address.c_str(), m_port,
                 why);
    Emit(out, MirtelEvent::kStatus, MIRTEL_STATUS_CONNECTION_LOST, why);
    m_downReported = true;
  } else if (!m_downReported) {
    kavo::SysLog(kLogInfo, "Mirtel: connect failed, MirtelId=%ld, ip=%s, port=%d: %s", m_id, m_address.c_str(), m_port,
                 why);
    Emit(out, MirtelEvent::kStatus, m_everOnline ? MIRTEL_STATUS_CONNECTION_LOST : MIRTEL_STATUS_CONNECT_FAILED, why);
    m_downReported = true;
  }
}

void CMirtelSession::LoginRefused(const char* why, Clock::time_point now, std::vector<MirtelEvent>& out) {
  kavo::SysLog(kLogInfo, "Mirtel: login refused, MirtelId=%ld, ip=%s, user=%s: %s", m_id, m_address.c_str(),
               m_user.c_str(), why);
  if (!m_refusedReported) {
    Emit(out, MirtelEvent::kStatus, MIRTEL_STATUS_LOGIN_ERROR, "login refused");
    m_refusedReported = true;
  }
  // Set before Drop, which would otherwise add a connect-failed event to the login error just
  // sent.
  m_downReported = true;
  Drop(why, now, out);
  // Wrong credentials do not get better by retrying fast.
  m_refusedBackoffMs = m_refusedBackoffMs == 0 ? m_options.refusedBackoffMs
                                               : std::min(m_refusedBackoffMs * 2, m_options.refusedBackoffMaxMs);
  // Must follow Drop, which has just set the shorter reconnect wait. With the default options the
  // waits after repeated refusals are 30, 60, 120, 240 and then 300 seconds; a successful login
  // starts them over.
  m_nextAttempt = now + Ms(m_refusedBackoffMs);
}

void CMirtelSession::OnTimer(Clock::time_point now, std::vector<MirtelEvent>& out) {
  if (m_fd >= 0) ReportFlood(now, false);
  switch (m_state) {
    case kIdle:
      if (now >= m_nextAttempt || m_resolving.valid()) StartConnect(now, out);
      return;
    case kConnecting:
    case kTlsHandshake:
    case kAwaitHello:
    case kAwaitLogin:
      if (m_moreToRead) ReadSome(now, out);
      // ReadSome may have dropped the connection or completed the login, so both are checked again
      // before the deadline counts.
      if (m_fd >= 0 && m_state != kOnline && now >= m_loginDeadline) Drop("login timed out", now, out);
      return;
    case kOnline:
      if (m_moreToRead) ReadSome(now, out);
      if (m_fd < 0) return;
      // Comes after the leftover read, so that bytes already waiting renew m_lastRx before the
      // device is given up.
      if (now - m_lastRx >= Ms(m_options.deadPeerMs)) {
        Drop("no answer from the device", now, out);
        return;
      }
      if (m_countHeld && now >= m_countWindowEnd) {
        m_countHeld = false;
        PassChannelCount(m_heldCount, now, out);
      }
      if (m_syncEnable && now >= m_nextSync) {
        // One question at a time: a device that never answers gets no pile.
        if (!m_timeAsked) Queue(Pack(TimeGet{}, NextSeq()));
        m_timeAsked = true;
        // At least one second, since an interval of 0 would leave m_nextSync due all the time and
        // keep the loop turning without pause.
        m_nextSync = now + std::chrono::seconds(std::max(1L, m_syncInterval));
      }
      // Only with an empty buffer: unsent data will renew m_lastTx itself, and a PING still
      // waiting in m_tx keeps a second one from being queued.
      if (m_tx.empty() && now - m_lastTx >= Ms(m_options.keepAliveMs)) Queue(Pack(Ping{}, NextSeq()));
      // Send can only mark the stall, as it has no event list to report to. The drop is done here,
      // on the network thread.
      if (m_stalled || m_tx.size() > kMaxUnsent) Drop("the device does not read", now, out);
      return;
  }
}

void CMirtelSession::OnPoll(short revents, Clock::time_point now, std::vector<MirtelEvent>& out) {
  if (m_fd < 0 || revents == 0) return;
  if (m_state == kConnecting) {
    FinishConnect(now, out);
    return;
  }
  if (m_state == kTlsHandshake) {
    ContinueHandshake(now, out);
    // A handshake finished in this call goes on to the read below, because the device's first
    // frame may have come in with the last handshake bytes.
    if (m_state == kTlsHandshake || m_fd < 0) return;
  }
  // A TLS read may itself have to write to the socket. With m_tx empty WriteSome would do nothing,
  // so POLLOUT must repeat the read instead.
  bool readWantsWrite = m_tls && m_tls->WantsWrite() && m_tx.empty();
  if ((revents & (POLLIN | POLLHUP | POLLERR)) || (readWantsWrite && (revents & POLLOUT))) ReadSome(now, out);
  if (m_fd >= 0 && (revents & POLLOUT)) WriteSome(now, out);
  // Replies such as PONG are queued without the limit that Send checks, so the size is checked
  // here as well.
  if (m_fd >= 0 && m_tx.size() > kMaxUnsent) Drop("the device does not read", now, out);
}

void CMirtelSession::ReadSome(Clock::time_point now, std::vector<MirtelEvent>& out) {
  if (m_state == kTlsHandshake) return;
  if (m_rate.Spent(now)) {
    m_moreToRead = false;  // read again when the next second begins
    return;
  }
  char buf[kChunk];
  bool eof = false;
  std::string error;
  size_t taken = 0;
  m_moreToRead = false;
  // The smaller limit ends the turn. With 1 MiB left for the second, reading stops at 256 KiB and
  // goes on next turn; with 100 KiB left it stops there and waits for the next second.
  const size_t budget = std::min(kReadBudget, m_rate.BytesLeft(now));
  for (;;) {
    if (taken >= budget) {
      m_moreToRead = budget == kReadBudget;  // else the second's bytes are read: the next second
      break;
    }
    size_t got = 0;
    TlsStream::Io io = m_tls->Read(buf, std::min(sizeof buf, budget - taken), got);
    if (io == TlsStream::kOk) {
      m_parser.Feed(buf, got);
      m_rate.Read(now, got);
      taken += got;
      m_lastRx = now;
      continue;
    }
    if (io == TlsStream::kClosed) eof = true;
    else if (io == TlsStream::kError) error = m_tls->Error();
    break;
  }
  Frame frame;
  // Complete frames are handled before an end of stream or error is acted on, so what the device
  // sent just before closing still counts.
  for (;;) {
    FrameParser::Result r = m_parser.Next(frame);
    if (r == FrameParser::kNeedMore) break;
    if (r == FrameParser::kError) {
      kavo::SysLog(kLogError, "Mirtel: protocol error from MirtelId=%ld: %s", m_id, m_parser.Error());
      Drop("protocol error", now, out);
      return;
    }
    // Frames over the limit are still taken out of the parser, which keeps it in step with the
    // stream; only their handling is left out.
    if (!m_rate.Admit(now)) {
      if (m_rate.FloodBegan())
        kavo::SysLog(kLogError, "Mirtel: MirtelId=%ld, ip=%s sends more than %d frames a second: the rest is dropped",
                     m_id, m_address.c_str(), m_rate.FramesPerSecond());
      continue;
    }
    HandleFrame(frame, now, out);
    // Handling a frame can drop the connection, which also clears the parser.
    if (m_fd < 0) return;
  }
  if (!error.empty()) {
    Drop(error.c_str(), now, out);
  } else if (eof) {
    if (m_parser.Pending() > 0) kavo::SysLog(kLogError, "Mirtel: MirtelId=%ld closed mid-frame", m_id);
    Drop("closed by the device", now, out);
  }
}

void CMirtelSession::WriteSome(Clock::time_point now, std::vector<MirtelEvent>& out) {
  if (m_state == kTlsHandshake || !m_tls) return;
  while (!m_tx.empty()) {
    size_t put = 0;
    TlsStream::Io io = m_tls->Write(m_tx.data(), std::min(m_tx.size(), kChunk), put);
    if (io == TlsStream::kOk) {
      m_tx.erase(0, put);
      m_lastTx = now;
      // Refills the buffer as it drains, so a large file is never held in memory as a whole.
      PumpUpload();
      continue;
    }
    if (io == TlsStream::kWant) return;
    Drop(io == TlsStream::kClosed ? "closed by the device" : m_tls->Error().c_str(), now, out);
    return;
  }
  // Nothing of a queued answer is left unsent: the next PING gets its own.
  m_pongQueued = m_timeSetQueued = false;
}

void CMirtelSession::HandleFrame(const Frame& frame, Clock::time_point now, std::vector<MirtelEvent>& out) {
  if (frame.type == kPing) {
    // The answer carries the PING's sequence number. Only one waits at a time, so a device that
    // sends PINGs without reading cannot fill m_tx.
    if (!m_pongQueued) Queue(Pack(Pong{}, frame.seq));
    m_pongQueued = true;
    return;
  }
  // Needs no handling: ReadSome renewed m_lastRx when the bytes came in.
  if (frame.type == kPong) return;
  if (m_state == kOnline) HandleOnlineFrame(frame, now, out);
  else HandleLoginFrame(frame, now, out);
}

// Both sides prove the password: this side over the device's nonce, the device over m_clientNonce.
// A frame that does not fit the current step is logged and skipped, and m_loginDeadline ends a
// login that gets no further.
void CMirtelSession::HandleLoginFrame(const Frame& frame, Clock::time_point now, std::vector<MirtelEvent>& out) {
  Hello hello;
  LoginResult result;
  if (m_state == kAwaitHello && Unpack(frame, hello)) {
    m_clientNonce = MakeNonce();
    Queue(Pack(Login{m_user, ClientProof(hello.nonce, m_binding, m_user, m_password), m_clientNonce}, NextSeq()));
    m_state = kAwaitLogin;
  } else if (m_state == kAwaitLogin && Unpack(frame, result)) {
    if (result.result != kLoginOk) {
      LoginRefused(result.result == kLoginRefused ? "wrong user or password" : "refused by the device", now, out);
      return;
    }
    // A peer that accepts any login but cannot prove the password is not
    // the device, whatever address it holds.
    if (!SameSecret(result.deviceProof, DeviceProof(m_clientNonce, m_binding, m_user, m_password))) {
      LoginRefused("failed the password proof check (it did not prove that it knows the password)", now, out);
      return;
    }
    // The certificate is pinned only after the proof above, so a peer that does not know the
    // password cannot get its own pinned.
    if (!m_pins || !mirtel::PinProvenCertificate(*m_pins, PinKey(), m_tls->PeerFingerprint(), "Mirtel")) {
      LoginRefused("certificate changed", now, out);
      return;
    }
    m_state = kOnline;
    m_everOnline = true;
    m_downReported = m_refusedReported = false;
    m_refusedBackoffMs = 0;
    m_playerMode = result.playerMode;
    m_nextSync = now;
    // The first channel count after a login passes at once, even if it equals the last one before
    // the outage.
    m_countPassed = m_countHeld = false;
    kavo::SysLog(kLogInfo, "Mirtel: login ok, MirtelId=%ld, ip=%s, port=%d, model=%s", m_id, m_address.c_str(), m_port,
                 result.model.c_str());
    Emit(out, MirtelEvent::kStatus, MIRTEL_STATUS_LOGIN_OK, "login ok");
  } else {
    kavo::SysLog(kLogError, "Mirtel: unexpected %s before login, MirtelId=%ld", MsgTypeName(frame.type), m_id);
  }
}

void CMirtelSession::HandleOnlineFrame(const Frame& frame, Clock::time_point now, std::vector<MirtelEvent>& out) {
  bool ok = true;
  switch (frame.type) {
    case kAuxReply: {
      AuxReply reply;
      if ((ok = Unpack(frame, reply)))
        Emit(out, MirtelEvent::kAux, MirtelCodeWord(reply.result, reply.code), reply.text);
      break;
    }
    case kPtzReply: {
      PtzReply reply;
      if ((ok = Unpack(frame, reply)))
        Emit(out, MirtelEvent::kPtz, MirtelCodeWord(reply.result, reply.code), reply.text);
      break;
    }
    case kStatus: {
      Status status;
      if ((ok = Unpack(frame, status))) HandleStatus(status, now, out);
      break;
    }
    case kAlarm: {
      Alarm alarm;
      if ((ok = Unpack(frame, alarm))) Emit(out, MirtelEvent::kAlarm, 0, alarm.text);
      break;
    }
    case kTime: HandleTime(frame); break;
    case kMediaParam: {
      MediaParam param;
      if ((ok = Unpack(frame, param))) Emit(out, MirtelEvent::kMediaParam, param.mediaType, param.text);
      break;
    }
    case kMediaData: {
      MediaData media;
      if ((ok = Unpack(frame, media))) {
        Emit(out, MirtelEvent::kMediaData, media.mediaType, std::move(media.data));
        // Brings the frame information to a fixed size: shorter data is filled with zero bytes,
        // longer data is cut.
        media.info.resize(kFrameInfoSize, '\0');
        out.back().info = std::move(media.info);
      }
      break;
    }
    case kReplayStatus: {
      ReplayStatus status;
      if ((ok = Unpack(frame, status))) {
        // Clears the flag that makes StartDownload refuse downloads by time.
        if (status.status == 7) m_replaying = false;
        Emit(out, MirtelEvent::kReplayStatus, status.status);
        out.back().b = status.value;
      }
      break;
    }
    case kUploadResult: HandleUploadResult(frame, out); break;
    case kDownloadBegin:
    case kDownloadData:
    case kDownloadEnd: HandleDownloadFrame(frame, out); break;
    default:
      kavo::SysLog(kLogError, "Mirtel: unknown message type 0x%02x from MirtelId=%ld, skipped", frame.type, m_id);
      return;
  }
  if (!ok) kavo::SysLog(kLogError, "Mirtel: malformed %s from MirtelId=%ld, skipped", MsgTypeName(frame.type), m_id);
}

void CMirtelSession::HandleStatus(const Status& status, Clock::time_point now, std::vector<MirtelEvent>& out) {
  // Dropped reports are logged at the 1st, the 1001st and so on. The count runs on across
  // reconnects.
  if (!DeviceMaySendStatus(status.type)) {
    // Login, offline and transfer states are this side's findings; a device
    // that reports them is lying or broken.
    if (m_droppedStatuses++ % 1000 == 0)
      kavo::SysLog(kLogError, "Mirtel: status %d is not the device's to send, MirtelId=%ld: dropped (%ld so far)",
                   status.type, m_id, m_droppedStatuses);
    return;
  }
  if (status.type == MIRTEL_STATUS_CHANNEL_COUNT) {
    // With the default window of 10 s: "16" passes at 0 s, "8" at 3 s is held, "16" at 5 s cancels
    // it. If "8" at 6 s and "4" at 7 s follow, only "4" passes, from OnTimer at 10 s.
    if (m_countPassed && status.text == m_lastCount) {
      m_countHeld = false;  // back to what was passed: nothing to tell
    } else if (m_countPassed && now < m_countWindowEnd) {
      m_heldCount = status.text;  // a flapping count: the last one waits for the window's end
      m_countHeld = true;
    } else {
      PassChannelCount(status.text, now, out);
    }
    return;
  }
  Emit(out, MirtelEvent::kStatus, status.type, status.text);
}

// Every passed count rebuilds the recorder's channel records.
void CMirtelSession::PassChannelCount(const std::string& text, Clock::time_point now, std::vector<MirtelEvent>& out) {
  m_countPassed = true;
  m_lastCount = text;
  m_countWindowEnd = now + Ms(m_options.channelCountMinIntervalMs);
  Emit(out, MirtelEvent::kStatus, MIRTEL_STATUS_CHANNEL_COUNT, text);
}

void CMirtelSession::SetTimeSync(bool enable, long maxDiff, long interval, Clock::time_point now) {
  m_syncEnable = enable;
  m_syncMaxDiff = maxDiff;
  m_syncInterval = interval;
  // Due at once, so new settings take effect on the next timer turn. The interval and the allowed
  // difference are in seconds.
  m_nextSync = now;
}

void CMirtelSession::HandleTime(const Frame& frame) {
  TimeReply reply;
  if (!m_timeAsked) return;  // not asked for: never a reason to set the clock
  // Cleared before unpacking, so that a malformed answer does not block all later questions.
  m_timeAsked = false;
  if (!Unpack(frame, reply)) {
    kavo::SysLog(kLogError, "Mirtel: malformed TIME from MirtelId=%ld, skipped", m_id);
    return;
  }
  int64_t local =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // Positive when the device is ahead. Device 1000 and local 1090 give -90; with 60 allowed, the
  // second test (90 > 60) sets the device to 1090.
  int64_t diff = reply.seconds - local;
  if (m_syncEnable && (diff > m_syncMaxDiff || -diff > m_syncMaxDiff)) {
    kavo::SysLog(kLogInfo, "Mirtel: device clock off by %lld s, set, MirtelId=%ld", static_cast<long long>(diff), m_id);
    if (!m_timeSetQueued) Queue(Pack(TimeSet{local}, NextSeq()));
    m_timeSetQueued = true;
  }
}

long CMirtelSession::Send(const std::string& frame) {
  if (m_state != kOnline) return MIRTEL_E_OFFLINE;
  // A frame is refused as a whole, since a part of one would break the stream. MIRTEL_OK means
  // queued, not delivered.
  if (m_tx.size() + frame.size() > kMaxUnsent) {
    m_stalled = true;  // the device is not reading: the network thread gives it up
    return MIRTEL_E_BUSY;
  }
  Queue(frame);
  return MIRTEL_OK;
}

long CMirtelSession::StartUpload(long kind, const std::string& localPath) {
  if (m_state != kOnline) return MIRTEL_E_OFFLINE;
  if (m_upload.active || m_download.active) return MIRTEL_E_BUSY;
  std::string path = kavo::GbkToUtf8(localPath);
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return MIRTEL_E_FILE;
  std::fseek(file, 0, SEEK_END);
  long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  size_t slash = localPath.find_last_of("/\\");
  std::string name = slash == std::string::npos ? localPath : localPath.substr(slash + 1);
  m_upload = Upload{true, file, size < 0 ? 0 : size, 0, false, 0};
  Queue(Pack(UploadBegin{static_cast<int32_t>(kind), name, m_upload.size}, NextSeq()));
  PumpUpload();
  return MIRTEL_OK;
}

void CMirtelSession::PumpUpload() {
  while (m_upload.active && !m_upload.ended && m_tx.size() < kTxHighWater) {
    std::string chunk(kChunk, '\0');
    size_t n = std::fread(chunk.data(), 1, chunk.size(), m_upload.file);
    if (n > 0) {
      chunk.resize(n);
      Queue(Pack(UploadData{chunk}));
      m_upload.sent += static_cast<int64_t>(n);
      // Held at 99 because only the device's result makes it 100. For 200000 bytes the first chunk
      // gives 65536 * 100 / 200000 = 32, and the last one, computed as 100, shows 99.
      m_upload.progress = m_upload.size > 0 ? std::min<int64_t>(99, m_upload.sent * 100 / m_upload.size) : 99;
    }
    // A short read ends the file. One of exactly 128 KiB takes a third read, which returns 0 and
    // sends only the end. The upload stays active until the device's result arrives.
    if (n < kChunk) {
      Queue(Pack(UploadEnd{}));
      m_upload.ended = true;
      std::fclose(m_upload.file);
      m_upload.file = nullptr;
    }
  }
}

void CMirtelSession::FailUpload(std::vector<MirtelEvent>& out) {
  if (m_upload.file) std::fclose(m_upload.file);
  m_upload = Upload{};
  // Set after the reset, which would otherwise put back the idle value.
  m_upload.progress = MIRTEL_PROGRESS_FAILED;
  Emit(out, MirtelEvent::kStatus, MIRTEL_STATUS_UPLOAD_FAILED, "upload failed");
}

void CMirtelSession::HandleUploadResult(const Frame& frame, std::vector<MirtelEvent>& out) {
  UploadResult result;
  if (!Unpack(frame, result) || !m_upload.active) return;
  if (result.value != 0) {
    kavo::SysLog(kLogInfo, "Mirtel: upload refused by MirtelId=%ld, result=%d", m_id, result.value);
    FailUpload(out);
    return;
  }
  // Success sends no event; it is seen through UploadProgress.
  m_upload = Upload{};
  m_upload.progress = 100;
}

long CMirtelSession::StartDownload(bool byTime, long channel, const std::string& request,
                                   const std::string& localPath) {
  if (m_state != kOnline) return MIRTEL_E_OFFLINE;
  if (byTime && m_replaying) return MIRTEL_E_REPLAYING;
  if (m_upload.active || m_download.active) return MIRTEL_E_BUSY;
  Download d;
  d.path = kavo::GbkToUtf8(localPath);
  // Data goes to a side file that is renamed when complete, so a file already at the target path
  // survives a failed download.
  d.tmpPath = d.path + ".part";
  d.file = std::fopen(d.tmpPath.c_str(), "wb");
  if (!d.file) return MIRTEL_E_FILE;
  d.active = true;
  d.byTime = byTime;
  d.channel = channel;
  d.progress = 0;
  m_download = std::move(d);
  // Queued only after the file is open, so every data frame that follows has a place to go.
  Queue(request);
  return MIRTEL_OK;
}

void CMirtelSession::HandleDownloadFrame(const Frame& frame, std::vector<MirtelEvent>& out) {
  if (!m_download.active) return;  // the rest of a stopped download
  DownloadBegin begin;
  DownloadData data;
  DownloadEnd end;
  if (Unpack(frame, begin)) {
    if (begin.result != 0) FinishDownload(false, out);
    else m_download.size = begin.size;
  } else if (Unpack(frame, data)) {
    // After a failed write the download is no longer active, so the frames still on their way are
    // ignored.
    if (std::fwrite(data.text.data(), 1, data.text.size(), m_download.file) != data.text.size()) {
      FinishDownload(false, out);
      return;
    }
    m_download.received += static_cast<int64_t>(data.text.size());
    if (m_download.size > 0) m_download.progress = std::min<int64_t>(99, m_download.received * 100 / m_download.size);
    ReportDownload(out);
  } else if (Unpack(frame, end)) {
    // Complete only with every announced byte: a short transfer is a failure.
    FinishDownload(end.value == 0 && m_download.received == m_download.size, out);
  } else {
    kavo::SysLog(kLogError, "Mirtel: malformed %s from MirtelId=%ld, skipped", MsgTypeName(frame.type), m_id);
  }
}

void CMirtelSession::ReportDownload(std::vector<MirtelEvent>& out) {
  // One event for each change of the percentage, not for each frame. The start value of -1 lets 0
  // be reported too.
  if (m_download.progress == m_download.reported) return;
  m_download.reported = m_download.progress;
  if (m_download.byTime) {
    Emit(out, MirtelEvent::kDownloadProgress, m_download.progress);
    return;
  }
  char text[96];
  std::snprintf(text, sizeof text, "<RESPONSE_PARAM start=\"%lld\" filesize=\"%lld\" />",
                static_cast<long long>(m_download.received), static_cast<long long>(m_download.size));
  Emit(out, MirtelEvent::kStatus, MIRTEL_STATUS_DOWNLOAD_PROGRESS, text);
}

void CMirtelSession::FinishDownload(bool ok, std::vector<MirtelEvent>& out) {
  // Takes the state out before resetting it, so m_download can hold the final progress while the
  // old paths are still in use.
  Download d = std::move(m_download);
  m_download = Download{};
  // fclose stands first so that it runs even when ok is already false. It also writes out the last
  // buffered bytes, and a failure there means the file is incomplete.
  ok = std::fclose(d.file) == 0 && ok;
  if (ok && std::rename(d.tmpPath.c_str(), d.path.c_str()) != 0) ok = false;
  if (!ok) std::remove(d.tmpPath.c_str());
  m_download.progress = ok ? 100 : MIRTEL_PROGRESS_FAILED;
  kavo::SysLog(kLogInfo, "Mirtel: download %s, MirtelId=%ld", ok ? "complete" : "failed", m_id);
  if (d.byTime) {
    Emit(out, MirtelEvent::kDownloadProgress, m_download.progress);
  } else {
    Emit(out, MirtelEvent::kStatus, ok ? MIRTEL_STATUS_DOWNLOAD_DONE : MIRTEL_STATUS_DOWNLOAD_FAILED,
         ok ? "download complete" : "download failed");
  }
}

// Stopping the other kind of download, or none, changes nothing and still returns MIRTEL_OK. A
// stop deletes the partial file and sends no event.
long CMirtelSession::StopDownload(bool byTime) {
  if (!m_download.active || m_download.byTime != byTime) return MIRTEL_OK;
  if (m_state == kOnline) Queue(Pack(DownloadStop{}, NextSeq()));
  std::fclose(m_download.file);
  std::remove(m_download.tmpPath.c_str());
  m_download = Download{};
  return MIRTEL_OK;
}

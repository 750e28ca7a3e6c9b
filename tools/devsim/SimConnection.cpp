/*
 * Plays the device's end of one control connection, driven by OnPoll for socket events and by
 * OnTimer for whatever NextDeadline says is due. Input runs from Read through the frame parser to
 * Handle, which answers pings, insists on a login and then passes frames to the talk, replay,
 * upload, download or live handlers. Output gathers in m_tx through Queue and leaves in Write once
 * the TLS handshake is done. Queue can close the connection, so m_fd below zero is the closed
 * mark, tested again after steps that may have queued.
 */
#include "tools/devsim/SimConnection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "tools/devsim/SimDevice.h"
#include "tools/devsim/SimMedia.h"

using namespace mirtel;

namespace {

constexpr auto kKeepAlive = std::chrono::seconds(10);
constexpr auto kDeadPeer = std::chrono::seconds(30);
constexpr auto kTalkPeriod = std::chrono::milliseconds(20);
constexpr auto kFramePeriod = std::chrono::milliseconds(40);
constexpr int64_t kMaxUpload = 64 * 1024 * 1024;
// Replay, downloads and floods pause while this much is unsent. It only slows them down; passing
// kMaxUnsent in Queue ends the connection.
constexpr size_t kTxHighWater = 256 * 1024;

}  // namespace

CSimConnection::CSimConnection(CSimDevice& device, int fd, SSL_CTX* tls, Clock::time_point now)
    : m_device(device),
      m_fd(fd),
      m_tls(std::make_unique<TlsStream>(tls, fd, true)),
      m_nonce(MakeNonce()),
      m_lastRx(now),
      m_lastTx(now) {
  Queue(Pack(Hello{m_nonce}));  // leaves once TLS is up
}

CSimConnection::~CSimConnection() { Close(); }

// May be called repeatedly. TLS goes first, while its descriptor is still open, and -1 keeps a
// second call from closing a number the system has since reused.
void CSimConnection::Close() {
  m_tls.reset();
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  m_online = false;
}

bool CSimConnection::Flooding() const {
  const SimDeviceConfig& cfg = m_device.Config();
  return m_online && m_fd >= 0 && (cfg.floodPings || cfg.floodStates);
}

std::string CSimConnection::NextFloodedStates() {
  std::string states = m_device.Config().channelStates;
  if (states.empty()) states = "1";
  states[0] = (m_floodedStates++ % 2 == 0) ? '0' : '1';
  return Pack(Status{27, states});
}

short CSimConnection::PollEvents() const {
  // Before the handshake is done only TLS itself may ask for POLLOUT. The hello already waits in
  // m_tx, and asking on its account would wake the loop with nothing to send.
  bool wantWrite = (m_tls && m_tls->WantsWrite()) || (m_secured && !m_tx.empty());
  return static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0));
}

CSimConnection::Clock::time_point CSimConnection::NextDeadline() const {
  auto t = std::min(m_lastRx + kDeadPeer, m_lastTx + kKeepAlive);
  if (m_talking) t = std::min(t, m_nextTalk);
  if (Flooding()) t = std::min(t, Clock::now() + std::chrono::milliseconds(1));
  if (m_replay.active) t = std::min(t, m_replay.next);
  // An unpaced download needs no deadline, since Write refills m_tx as each piece leaves. A paced
  // one may have an empty m_tx and must be woken by time.
  if (!m_download.empty() && m_device.Config().downloadRate > 0) t = std::min(t, m_downloadNext);
  return std::min(t, m_live.NextDeadline());
}

void CSimConnection::Queue(const std::string& frame) {
  // A client that does not read is given up rather than buffered for.
  if (m_tx.size() + frame.size() > kMaxUnsent) {
    if (m_fd >= 0) m_device.Journal("client does not read, dropped");
    Close();
    return;
  }
  m_tx += frame;
  m_device.Tap(frame.data(), frame.size());
}

void CSimConnection::Push(const std::string& frame) {
  if (m_online) Queue(frame);
}

void CSimConnection::OnPoll(short revents, Clock::time_point now) {
  if (m_fd < 0) return;
  if (!m_secured) {
    Handshake(now);
    return;
  }
  // TLS may need the socket writable before a read can go on, so POLLOUT leads to a read as well.
  // Read can close the connection, hence the second test of m_fd.
  if (revents & (POLLIN | POLLHUP | POLLERR | POLLOUT)) Read(now);
  if (m_fd >= 0 && (revents & POLLOUT)) {
    Write();
    m_lastTx = now;
  }
}

void CSimConnection::Handshake(Clock::time_point now) {
  TlsStream::Io io = m_tls->Handshake();
  if (io == TlsStream::kWant) return;
  if (io != TlsStream::kOk) {
    m_device.Journal("TLS failed: " + m_tls->Error());
    Close();
    return;
  }
  // A client of the recorder SDK: the device's recorder takes the session
  // over, this connection ends without closing the socket.
  if (m_tls->Protocol() == mirtel::kRecorderProtocol && m_device.AdoptRecorderSession(m_fd, m_tls)) {
    // Without -1 here the destructor would close the socket the recorder now uses. The hello still
    // in m_tx is dropped unsent.
    m_fd = -1;
    m_tx.clear();
    return;
  }
  m_secured = true;
  // HandleLogin puts the binding into both proofs, which ties a login to this TLS session, so it
  // is taken before the first frame is read.
  m_binding = m_tls->ChannelBinding();
  m_lastRx = now;
  Write();
}

void CSimConnection::Read(Clock::time_point now) {
  char buf[64 * 1024];
  size_t n = 0;
  TlsStream::Io io = m_tls->Read(buf, sizeof buf, n);
  if (io == TlsStream::kClosed || io == TlsStream::kError) {
    if (m_parser.Pending() > 0) m_device.Journal("closed mid-frame");
    m_device.Journal("disconnect");
    Close();
    return;
  }
  if (io == TlsStream::kWant) return;
  m_lastRx = now;
  m_device.Tap(buf, n);
  m_parser.Feed(buf, n);
  // One read may hold several frames or part of one. Handle can close the connection, so m_fd is
  // checked before each further frame and before r is judged.
  Frame frame;
  FrameParser::Result r;
  while (m_fd >= 0 && (r = m_parser.Next(frame)) == FrameParser::kFrame) Handle(frame, now);
  if (m_fd >= 0 && r == FrameParser::kError) {
    m_device.Journal(std::string("protocol error: ") + m_parser.Error());
    Close();
  }
}

void CSimConnection::Write() {
  // Sends until m_tx is empty or TLS must wait. PumpDownload tops m_tx up after each piece, so an
  // unpaced download runs on without a timer.
  while (m_fd >= 0 && m_secured && !m_tx.empty()) {
    size_t n = 0;
    TlsStream::Io io = m_tls->Write(m_tx.data(), std::min<size_t>(m_tx.size(), 64 * 1024), n);
    if (io == TlsStream::kOk) {
      m_tx.erase(0, n);
      PumpDownload();
      continue;
    }
    if (io == TlsStream::kWant) return;
    Close();
    return;
  }
  if (m_fd < 0 || !m_secured) return;
  // Reached only with everything sent. The next ping may be answered again, and a refused login is
  // closed here so that its result leaves first.
  m_pongQueued = false;
  if (m_closeAfterFlush) Close();
}

void CSimConnection::OnTimer(Clock::time_point now) {
  if (m_fd < 0) return;
  // m_lastRx starts at construction, so a peer that never finishes the handshake is dropped by the
  // same 30 seconds.
  if (now - m_lastRx >= kDeadPeer) {
    m_device.Journal("dead peer dropped");
    Close();
    return;
  }
  if (m_tx.empty() && now - m_lastTx >= kKeepAlive) Queue(Pack(Ping{}));
  if (Flooding())
    while (m_tx.size() < kTxHighWater) Queue(m_device.Config().floodStates ? NextFloodedStates() : Pack(Ping{}));
  if (m_talking && now >= m_nextTalk) SendTalkPacket(now);
  if (m_replay.active && now >= m_replay.next && m_tx.size() < kTxHighWater) SendReplayFrame(now);
  if (!m_download.empty()) PumpDownload();
  if (m_fd >= 0 && m_online) m_live.OnTimer(now, m_tx.size());
}

void CSimConnection::HandleLogin(const Frame& frame) {
  Login login;
  if (!Unpack(frame, login)) {
    m_device.Journal(std::string("unexpected ") + MsgTypeName(frame.type) + " before login");
    return;
  }
  // The expected proof is computed from the hello's nonce, the channel binding and the configured
  // password. A successful login is answered with the device's own proof over the client's nonce.
  bool ok = m_device.CheckLogin(login.user, ClientProof(m_nonce, m_binding, login.user, m_device.Config().password),
                                login.proof);
  const SimDeviceConfig& cfg = m_device.Config();
  LoginResult result{ok ? kLoginOk : kLoginRefused, cfg.model, cfg.channels, cfg.playerMode, ""};
  if (ok) result.deviceProof = DeviceProof(login.clientNonce, m_binding, cfg.user, m_device.ProvedPassword());
  Queue(Pack(result, frame.seq));
  if (!ok) {
    m_closeAfterFlush = true;
    return;
  }
  // Set before OnLoggedIn because Push discards frames while it is false.
  m_online = true;
  m_device.OnLoggedIn(*this);
}

void CSimConnection::Handle(const Frame& frame, Clock::time_point now) {
  if (frame.type == kPing) {
    if (m_live.Active()) m_device.Journal("stream ping");
    // At most one pong waits at a time: a client that pings faster than it reads gets one answer
    // per drained queue, and m_tx does not grow with its pings.
    if (!m_pongQueued) Queue(Pack(Pong{}, frame.seq));
    m_pongQueued = true;
    return;
  }
  if (frame.type == kPong) return;
  if (!m_online) {
    HandleLogin(frame);
    return;
  }
  AuxRequest aux;
  PtzRequest ptz;
  TimeSet timeSet;
  IFrame iframe;
  Broadcast broadcast;
  mirtel::ReplayFile replayFile;
  NvrReplay nvrReplay;
  // After login the live stream sees a frame first. Then Unpack doubles as the type test, so the
  // first structure that accepts the frame decides.
  if (m_live.Handle(frame, now)) {
  } else if (Unpack(frame, aux)) {
    Queue(Pack(m_device.HandleAux(aux, now), frame.seq));
  } else if (Unpack(frame, ptz)) {
    std::string reply;
    if (m_device.HandlePtz(ptz.text, reply)) Queue(Pack(PtzReply{0, 0, reply}, frame.seq));
  } else if (frame.type == kTimeGet) {
    m_device.Journal("time get");
    Queue(Pack(TimeReply{m_device.DeviceClock()}, frame.seq));
  } else if (Unpack(frame, timeSet)) {
    m_device.SetDeviceClock(timeSet.seconds);
    m_device.Journal("time set " + std::to_string(timeSet.seconds));
  } else if (Unpack(frame, iframe)) {
    m_device.Journal("iframe " + std::to_string(iframe.value));
  } else if (frame.type == kTalk) {
    HandleTalk(frame, now);
  } else if (Unpack(frame, broadcast)) {
    m_device.Journal(broadcast.on ? "broadcast on codec=" + std::to_string(broadcast.codec) + " rate=" +
                                        std::to_string(broadcast.rate) + " bits=" + std::to_string(broadcast.bits) +
                                        " channels=" + std::to_string(broadcast.channels)
                                  : "broadcast off");
  } else if (Unpack(frame, replayFile)) {
    m_device.Journal("replay file " + replayFile.text);
    StartReplay(-1, "", now, replayFile.text);
  } else if (Unpack(frame, nvrReplay)) {
    m_device.Journal("nvr replay ch=" + std::to_string(nvrReplay.channel) + " start=" + nvrReplay.start);
    StartReplay(nvrReplay.channel, nvrReplay.start, now);
  } else if (frame.type == kReplayControl) {
    HandleReplayControl(frame);
  } else if (frame.type >= kUploadBegin && frame.type <= kUploadEnd) {
    HandleUpload(frame);
  } else if (frame.type == kDownloadFile || frame.type == kDownloadTime || frame.type == kDownloadStop) {
    HandleDownload(frame);
  } else {
    m_device.Journal(std::string("unhandled ") + MsgTypeName(frame.type));
  }
}

void CSimConnection::HandleTalk(const Frame& frame, Clock::time_point now) {
  Talk talk;
  if (!Unpack(frame, talk)) return;
  m_device.Journal(talk.value ? "talk on" : "talk off");
  if (!talk.value) {
    if (m_talking) Queue(Pack(Status{8, ""}));
    m_talking = false;
    return;
  }
  if (!m_device.Config().talk) {
    Queue(Pack(Status{7, ""}));
    return;
  }
  if (m_talking) {
    Queue(Pack(Status{9, ""}));  // already talking: accepted, nothing changes
    return;
  }
  Queue(Pack(Status{6, ""}));
  Queue(Pack(MediaParam{3, TalkParamText()}));
  m_talking = true;
  m_nextTalk = now;
}

void CSimConnection::SendTalkPacket(Clock::time_point now) {
  double stamp = std::chrono::duration<double, std::milli>(now.time_since_epoch()).count();
  Queue(Pack(MediaData{3, EncodeFrameInfo(0, stamp), TalkPacket(m_talkSequence++, ToneMuLaw(m_talkPhase, 160))}));
  // The schedule advances from the due time to keep the average rate: a packet due at 100 ms and
  // sent at 105 is followed by one at 120. Sent at 130, the next is put at 150, and no burst makes
  // up the loss.
  m_nextTalk += kTalkPeriod;
  if (m_nextTalk < now) m_nextTalk = now + kTalkPeriod;
}

void CSimConnection::StartReplay(int channel, const std::string& start, Clock::time_point now,
                                 const std::string& path) {
  m_replay = Replay{};
  m_replay.active = true;
  m_replay.channel = channel;
  // This count serves synthetic frames; frames supplied by the device overrule it below. At least
  // one is sent, so SendReplayFrame reaches its closing status.
  m_replay.framesLeft = std::max(1, m_device.Config().replayFrames);
  m_replay.stampMs = channel < 0 ? 0 : MillisecondOfDay(start);
  m_replay.next = now;
  m_replay.frames = m_device.ReplayFrames(path);
  if (m_replay.frames && !m_replay.frames->empty()) {
    m_replay.framesLeft = static_cast<int>(m_replay.frames->size());
    m_replay.baseMs = m_replay.stampMs;
  }
  // Frames are 40 ms apart, 25 to the second: 250 frames announce 10 seconds.
  Queue(Pack(MediaParam{channel < 0 ? 1 : 4, ReplayParamText(m_replay.framesLeft / 25)}));
}

void CSimConnection::HandleReplayControl(const Frame& frame) {
  mirtel::ReplayControl ctrl;
  if (!Unpack(frame, ctrl)) return;
  m_device.Journal("replay control ch=" + std::to_string(ctrl.channel) + " code=" + std::to_string(ctrl.code) +
                   " value=" + std::to_string(ctrl.value) + " time=" + ctrl.time);
  if (ctrl.code == 7) m_replay.active = false;
  // This must precede the search below, which takes the new stampMs as its target when a time was
  // given.
  if (ctrl.code == 9 && !ctrl.time.empty()) m_replay.stampMs = MillisecondOfDay(ctrl.time);
  if (ctrl.code == 9 && m_replay.frames && !m_replay.frames->empty()) {
    // A recorder's file seeks to its first key frame at or after the time.
    const auto& frames = *m_replay.frames;
    // A file seeks to the second given, a recorder to the time of day.
    const uint64_t target = ctrl.time.empty() ? m_replay.baseMs + uint64_t(std::max(0, ctrl.value)) * 1000
                                              : m_replay.stampMs;
    // With baseMs 0 and value 3 the target is 3000 ms; with 40 ms frames and keys at indexes 0,
    // 25, 50 and so on, the search stops at 75. If no key frame is left, the last frame alone is
    // sent.
    size_t i = 0;
    while (i < frames.size() && (m_replay.baseMs + frames[i].stampMs < target || !frames[i].key)) ++i;
    m_replay.frame = std::min(i, frames.size() - 1);
    m_replay.framesLeft = static_cast<int>(frames.size() - m_replay.frame);
  }
}

void CSimConnection::SendReplayFrame(Clock::time_point now) {
  bool nvr = m_replay.channel >= 0;
  bool key = m_replay.number % 25 == 0;
  std::string payload;
  if (m_replay.frames && m_replay.frame < m_replay.frames->size()) {
    const SimFrame& f = (*m_replay.frames)[m_replay.frame++];
    key = f.key;
    payload = f.data;
    m_replay.stampMs = m_replay.baseMs + f.stampMs;
  } else {
    payload = SyntheticVideoFrame(m_replay.number, key);
  }
  std::string data = EncodeReplayFrameHeader(static_cast<uint32_t>(payload.size()), m_replay.stampMs, m_replay.number,
                                             nvr ? 2 : 0, key) +
                     payload;
  Queue(Pack(MediaData{4, EncodeFrameInfo(key ? 1 : 0, static_cast<double>(m_replay.stampMs)), data}));
  ++m_replay.number;
  m_replay.stampMs += 40;
  // Counted from now, so a replay held back by a full m_tx resumes at normal pace and does not
  // catch up.
  m_replay.next = now + kFramePeriod;
  if (--m_replay.framesLeft <= 0) {
    m_replay.active = false;
    Queue(Pack(ReplayStatus{7, m_replay.channel}));
  }
}

void CSimConnection::HandleUpload(const Frame& frame) {
  UploadBegin begin;
  UploadData data;
  if (Unpack(frame, begin)) {
    // An accepted upload gets no answer until its end. A refused one is answered here, and its
    // later data and end are ignored because active stays false.
    bool ok = begin.size >= 0 && begin.size <= kMaxUpload;
    m_upload = Upload{ok, begin.kind, begin.name, begin.size, 0};
    if (!ok) Queue(Pack(UploadResult{1}, frame.seq));
  } else if (Unpack(frame, data)) {
    // Only the byte count is kept, to be compared with the announced size; the content is dropped.
    if (m_upload.active) m_upload.received += static_cast<int64_t>(data.text.size());
  } else if (frame.type == kUploadEnd && m_upload.active) {
    bool ok = m_upload.received == m_upload.size;
    m_device.Journal("upload kind=" + std::to_string(m_upload.kind) + " name=" + m_upload.name +
                     " size=" + std::to_string(m_upload.received) + (ok ? " ok" : " short"));
    Queue(Pack(UploadResult{ok ? 0 : 1}, frame.seq));
    m_upload.active = false;
    // m_lastRx was set by the Read call that delivered this frame, so it serves as the current
    // time.
    if (ok) m_device.UploadDone(m_upload.kind, m_upload.name, m_lastRx);
  }
}

void CSimConnection::HandleDownload(const Frame& frame) {
  mirtel::DownloadFile file;
  DownloadTime byTime;
  std::string content;
  bool ok = false;
  if (Unpack(frame, file)) {
    m_device.Journal("download file " + file.path);
    ok = m_device.FileContent(file.path, content);
  } else if (Unpack(frame, byTime)) {
    m_device.Journal("download time ch=" + std::to_string(byTime.channel) + " start=" + byTime.start +
                     " end=" + byTime.end);
    content = m_device.RecordingBetween(byTime.start, byTime.end);
    ok = !content.empty();
  } else if (frame.type == kDownloadStop) {
    m_device.Journal("download stop");
    m_download.clear();
    m_downloadPos = 0;
    return;
  } else {
    return;
  }
  Queue(Pack(DownloadBegin{ok ? 0 : 1, static_cast<int64_t>(content.size())}, frame.seq));
  if (!ok) return;
  m_download = std::move(content);
  m_downloadPos = 0;
  m_downloadNext = Clock::now();
  PumpDownload();
}

void CSimConnection::PumpDownload() {
  const int rate = m_device.Config().downloadRate;
  // A paced chunk is a tenth of the rate, at most 32 KiB and at least one byte. At 50000 bytes a
  // second that is 5000 bytes every 100 ms; at 1000000 the cap gives 32768 bytes every 32.768 ms.
  const size_t chunk = rate > 0 ? std::min<size_t>(32 * 1024, std::max(1, rate / 10)) : 32 * 1024;
  while (!m_download.empty() && m_tx.size() < kTxHighWater) {
    const auto now = Clock::now();
    if (rate > 0 && now < m_downloadNext) return;
    // After a stall the next time counts from now, so lost time is not made up with a burst.
    if (rate > 0) m_downloadNext = std::max(m_downloadNext, now) + std::chrono::microseconds(chunk * 1000000ull / rate);
    size_t n = std::min(chunk, m_download.size() - m_downloadPos);
    Queue(Pack(DownloadData{m_download.substr(m_downloadPos, n)}));
    m_downloadPos += n;
    if (m_downloadPos == m_download.size()) {
      Queue(Pack(DownloadEnd{0}));
      m_download.clear();
      m_downloadPos = 0;
    }
  }
}

/*
 * Runs a pulled stream over a TLS connection to a device, carrying media in and PTZ texts and talk
 * voice out. RunSession takes one connection through address lookup and TCP connect, TLS and
 * login, the stream request, and then Pump, which loops until stop or loss. The stream's thread
 * owns the Link and does its socket work. SendPtz and SetTalk run on other threads and touch just
 * the state under m_outMutex, then write to the wake descriptor so that a waiting poll returns.
 * The opening steps report success as Outcome::kStopped, so that value means "go on" until Pump
 * has run.
 */
#include "sdk/pulvex/CVekStream.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/DeviceBlocks.h"
#include "sdk/mirtel/MirtelProtocol.h"
#include "sdk/mirtel/MirtelTls.h"
#include "sdk/pulvex/IPulvexCtrl.h"
#include "sdk/pulvex/StreamParams.h"
#include "sdk/pulvex/VekFraming.h"
#include "sys/NetScope.h"
#include "sys/SysLog.h"

using namespace mirtel;

namespace kavo {

namespace {

// Compared before a text is added, so the queue can pass this size by one message.
constexpr size_t kMaxOutbox = 256 * 1024;
// Applies in both directions: SendPtz refuses longer texts and Handle drops longer answers.
constexpr int kMaxPtzText = 4096;
// Status texts a device sends on a stream connection: recorder channel states.
constexpr int32_t kDeviceChannelStates = 27;

// The comma added to the input closes the last item, so no extra step is needed after the loop.
// Empty items are skipped: "a:1, b:2;" gives "a:1" and "b:2".
std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> out;
  std::string item;
  for (char c : list + ",") {
    if (c == ',' || c == ';' || c == ' ') {
      if (!item.empty()) out.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  return out;
}

// The context is made once, on first use, and shared by all streams. If making it fails, the null
// stays for the life of the process and Login reports it on each attempt.
SslCtxPtr& ClientTls() {
  static SslCtxPtr ctx = NewClientContext();
  return ctx;
}

}  // namespace

// One connection: the socket, its TLS session and the frames read so far.
struct CVekStream::Link {
  int fd = -1;
  std::unique_ptr<TlsStream> tls;
  FrameParser parser{kControlMagic, kMaxMediaPayload};
  std::string binding;
  std::string pinKey;
  // Replies and requests collect here in order. FlushOutbox appends the queued commands and
  // removes what has been written. What is left when a session ends goes away with the Link.
  std::string tx;  // bytes to the device not yet written
  VekOptions::Clock::time_point lastRx, lastTx;
  // The TLS stream works on fd, so it has to go before the descriptor is closed. A closed number
  // can be given at once to another socket in the process.
  ~Link() {
    tls.reset();
    if (fd >= 0) close(fd);
  }
};

// What the device said about its media.
struct CVekStream::Media {
  // The last block accepted from the device. Handle compares new blocks with it byte for byte, and
  // OnMediaData takes from it which kinds of media to expect.
  _MEDIA_PARAM param{};
  bool haveParam = false;
  AVCodecID videoCodec = AV_CODEC_ID_NONE;
  // Holds video back until a key frame arrives, at the start and after each change of parameters,
  // because a decoder cannot begin in the middle of a GOP.
  bool waitKey = true;
};

// The eventfd is non-blocking, so draining it when its counter is zero returns at once instead of
// hanging the stream thread. If it cannot be made, poll skips the negative descriptor and waits
// end by their timeouts.
CVekStream::CVekStream(long id, PullTarget target, Sink* sink, Timing timing, VekOptions options)
    : CPulvexStream(id, std::move(target), sink, timing),
      m_options(std::move(options)),
      m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

// Stop and join have to happen here and not be left to the base destructor: the thread runs this
// class's RunSession and uses m_wakeFd, which must outlive it.
CVekStream::~CVekStream() {
  RequestStop();
  Join();
  if (m_wakeFd >= 0) close(m_wakeFd);
}

// Serves as the general wake-up, for queued commands as well as for a stop. Several writes before
// the next read add up in the counter and cost the stream thread one wake-up.
void CVekStream::OnStopRequested() {
  uint64_t one = 1;
  if (m_wakeFd >= 0 && write(m_wakeFd, &one, sizeof one) < 0) {
    // The counter is saturated: the thread is woken already.
  }
}

// A return of 0 means the text was queued, not that the device got it. Texts are refused while the
// stream is offline.
long CVekStream::SendPtz(const std::string& text) {
  if (text.empty() || text.size() > kMaxPtzText) return -1;
  {
    std::lock_guard<std::mutex> lock(m_outMutex);
    if (!m_online || m_outbox.size() > kMaxOutbox) return -1;
    m_outbox += Pack(PtzRequest{text}, 0);
  }
  // The text is queued before the wake-up is sent. In the other order the thread could wake, find
  // nothing to send and go back to sleep with the text still waiting.
  OnStopRequested();  // wakes the stream thread to send it
  return 0;
}

long CVekStream::SetTalk(bool on) {
  // The voice source is made and ended here, on the caller's (UI) thread:
  // sound devices are not for the stream thread to open.
  std::unique_ptr<ITalkSource> source = on && m_options.talkSource ? m_options.talkSource(TalkFormat{}) : nullptr;
  {
    std::lock_guard<std::mutex> lock(m_outMutex);
    if (m_talkOn == on) return 0;
    m_talkOn = on;
    // After the swap `source` holds the previous voice source, which is destroyed when the
    // function returns, outside the lock and on the caller's thread. If the state was unchanged,
    // the newly made source ends the same way.
    std::swap(m_talk, source);
    // When offline, just the wish is stored in m_talkOn; RunSession announces it once the stream
    // is online, so talk survives a reconnect.
    if (m_online) m_outbox += Pack(Talk{on ? 1 : 0}, 0);
  }
  SysLog(6, "Pulvex: stream %ld talk %s", m_id, on ? "on" : "off");
  OnStopRequested();
  return 0;
}

// A kVek target carries its own address. The others are looked up by name: a P2P target holds the
// registry in its host field and the name in devId, while a serial target holds the name in host
// and uses the configured registry, then the environment, then the local default.
bool CVekStream::Resolve(std::string& host, int& port, std::string& text) {
  if (m_target.kind == PullTarget::kVek) {
    host = m_target.host;
    port = m_target.port;
    return true;
  }
  std::string registry = m_options.registry;
  std::string name = m_target.kind == PullTarget::kP2p ? m_target.devId : m_target.host;
  if (m_target.kind == PullTarget::kP2p) {
    registry = m_target.host;
  } else if (registry.empty()) {
    const char* env = std::getenv("KAVO_MIRTEL_REGISTRY");
    registry = env ? env : "127.0.0.1:" + std::to_string(kDefaultRegistryPort);
  }
  int found = 0;
  if (!QueryRegistry(registry, name, host, found)) {
    text = m_target.kind == PullTarget::kP2p ? "the platform does not know the device" : "the serial is not registered";
    return false;
  }
  // A serial stream keeps the video port it was asked for; the registry's
  // port is the device's control port.
  port = m_target.kind == PullTarget::kSerial && m_target.port > 0 ? m_target.port : found;
  return true;
}

namespace {

void DrainWake(int wakeFd) {
  uint64_t count = 0;
  if (read(wakeFd, &count, sizeof count) < 0) {
    // Nothing to drain.
  }
}

// Waits until fd is ready for reading (or writing); false on timeout or
// once stopping() holds. Other wake-ups (queued commands) are drained.
template <typename Stopping>
bool WaitFd(int fd, int wakeFd, bool write, int ms, Stopping stopping) {
  // The end time is fixed once, so wake-ups and signals do not stretch the wait. Less than a whole
  // millisecond left counts as a timeout, and a call with ms 0 returns false without polling.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p[2] = {{fd, static_cast<short>(write ? POLLOUT : POLLIN), 0}, {wakeFd, POLLIN, 0}};
    int rc = poll(p, 2, static_cast<int>(left.count()));
    if (rc < 0 && errno != EINTR) return false;
    // Draining comes before the stop test: an undrained counter would make the next poll return at
    // once and turn this loop into a busy one. The stop itself is read from the flag, so draining
    // loses nothing.
    if (p[1].revents) DrainWake(wakeFd);
    if (stopping()) return false;
    // Errors and hang-ups count as ready too; the caller's next call on the descriptor finds out
    // which it was.
    if (p[0].revents) return true;
  }
}

// Returns a connected, non-blocking descriptor that the caller owns, or -1 with the reason in
// text. Direct addresses and relays both come through here, so the scope check covers both.
template <typename Stopping>
int ConnectTcp(const std::string& host, int port, int wakeFd, int timeoutMs, std::string& text, Stopping stopping) {
  sockaddr_in sa;
  if (!MakeAddress(host, port, sa)) {
    text = "no usable address";
    return -1;
  }
  // Addresses a registry or the platform hands out obey the network scope.
  if (!NetScopeAllows(sa.sin_addr.s_addr)) {
    text = "the address " + host + " is outside the network scope";
    return -1;
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    text = std::strerror(errno);
    return -1;
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    const int started = errno;
    if (started != EINPROGRESS || !WaitFd(fd, wakeFd, true, timeoutMs, stopping)) {
      text = started == EINPROGRESS ? "connect timed out" : std::strerror(started);
      close(fd);
      return -1;
    }
    // A writable socket says that the connect has finished, not that it succeeded. The result,
    // such as a refused connection, is read from SO_ERROR.
    int err = 0;
    socklen_t len = sizeof err;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) {
      text = std::strerror(err);
      close(fd);
      return -1;
    }
  }
  return fd;
}

}  // namespace

CVekStream::Outcome CVekStream::Connect(Link& link, std::string& text) {
  std::string host;
  int port = 0;
  if (!Resolve(host, port, text)) return Outcome::kOpenFailed;
  // A device reached by id or serial keeps its certificate wherever its
  // address moves; one reached by address is known by that address.
  link.pinKey = m_target.kind == PullTarget::kP2p      ? "p2p:" + m_target.devId
                : m_target.kind == PullTarget::kSerial ? "serial:" + m_target.host
                                                       : "vek:" + host + ":" + std::to_string(port);
  auto stopping = [this] { return Stopping(); };
  // A P2P target has relays to fall back on, so its direct attempt has its own limit, relayWaitMs.
  // Each relay then gets the full opening timeout.
  const int directWait = m_target.kind == PullTarget::kP2p ? m_options.relayWaitMs : m_timing.openTimeoutMs;
  link.fd = ConnectTcp(host, port, m_wakeFd, directWait, text, stopping);
  if (link.fd < 0 && m_target.kind == PullTarget::kP2p && !Stopping()) {
    // The direct path is refused: ask a relay of the platform to carry the
    // bytes. The TLS session still runs end to end with the device.
    SysLog(5, "Pulvex: stream %ld: no direct path to device %s (%s), asking the platform's relays", m_id,
           m_target.devId.c_str(), text.c_str());
    for (const std::string& relay : SplitList(m_target.relays)) {
      std::string relayHost;
      int relayPort = 0;
      if (!ParseHostPort(relay, relayHost, relayPort)) continue;
      link.fd = ConnectTcp(relayHost, relayPort, m_wakeFd, m_timing.openTimeoutMs, text, stopping);
      if (link.fd < 0) continue;
      // The relay is told which device to reach in one plain frame, and the next bytes on this
      // socket are the TLS handshake. A partly sent frame would spoil that, so anything short of a
      // full send closes the socket and moves on to the next relay.
      std::string request = Pack(mirtel::Resolve{m_target.devId}, 1);
      if (send(link.fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        SysLog(6, "Pulvex: stream %ld reaches device %s through relay %s", m_id, m_target.devId.c_str(), relay.c_str());
        break;
      }
      close(link.fd);
      link.fd = -1;
    }
  }
  if (link.fd < 0) return Outcome::kOpenFailed;
  return Outcome::kStopped;
}

CVekStream::Outcome CVekStream::Login(Link& link, std::string& text) {
  // One deadline covers the handshake, the greeting and the login answer, so a device that is slow
  // at each step cannot add up several timeouts.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timing.openTimeoutMs);
  auto remaining = [&] {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long>(0, left.count()));
  };
  if (!ClientTls()) {
    text = "TLS unavailable";
    return Outcome::kOpenFailed;
  }
  auto stopping = [this] { return Stopping(); };
  // link.fd stays owned by the Link, whose destructor closes it on the failure returns below.
  link.tls = std::make_unique<TlsStream>(ClientTls().get(), link.fd, false);
  for (;;) {
    TlsStream::Io io = link.tls->Handshake();
    if (io == TlsStream::kOk) break;
    if (io != TlsStream::kWant || !WaitFd(link.fd, m_wakeFd, link.tls->WantsWrite(), remaining(), stopping)) {
      text = io == TlsStream::kWant ? "TLS timed out" : "TLS failed: " + link.tls->Error();
      return Outcome::kOpenFailed;
    }
  }
  // The certificate first seen for this device must stay the same; a new
  // one is pinned only once the device has proved the password.
  PinStore ownPins(m_options.pinFile);
  PinStore& pins = m_options.pinFile.empty() ? DevicePins() : ownPins;
  const std::string fingerprint = link.tls->PeerFingerprint();
  // Checked before anything derived from the password is sent, so a peer with a changed
  // certificate gets no proof to work with.
  if (!PeerCertificateTrusted(pins, link.pinKey, fingerprint, "Pulvex")) {
    text = "the device shows another certificate than the one pinned";
    return Outcome::kAuthFailed;
  }
  // Both password proofs are computed over this value, which ties them to this TLS session: a
  // proof relayed from another session would not match.
  link.binding = link.tls->ChannelBinding();
  // HELLO, LOGIN, LOGIN_RESULT: blocking reads within the opening deadline.
  Frame frame;
  Hello hello;
  // The nonce goes into the client's proof, so an empty one is refused, and lengths above 256
  // bytes are too.
  if (!ReadFrame(link, frame, deadline, text) || !Unpack(frame, hello) || hello.nonce.empty() ||
      hello.nonce.size() > 256) {
    text = "no greeting from the device";
    return Outcome::kOpenFailed;
  }
  const std::string clientNonce = MakeNonce();
  link.tx = Pack(mirtel::Login{m_target.user, ClientProof(hello.nonce, link.binding, m_target.user, m_target.pwd),
                               clientNonce},
                 ++m_seq);
  if (!FlushOutbox(link)) {
    text = "the device closed the connection";
    return Outcome::kOpenFailed;
  }
  LoginResult result;
  do {
    if (!ReadFrame(link, frame, deadline, text)) {
      text = "no login answer";
      return Outcome::kOpenFailed;
    }
  } while (frame.type == kPing || frame.type == kPong);
  // The loop above skips keep-alive frames that arrive before the answer; the first frame of
  // another type has to be the login result.
  if (!Unpack(frame, result)) {
    text = "no login answer";
    return Outcome::kOpenFailed;
  }
  if (result.result != kLoginOk) {
    text = result.result == kLoginRefused ? "user or password refused" : "the device refused the login";
    return result.result == kLoginRefused ? Outcome::kAuthFailed : Outcome::kOpenFailed;
  }
  // The login works both ways: the device has to show that it knows the password too, over the
  // nonce made here. An accepted login alone proves nothing about the peer, so this check stands
  // before the pinning.
  if (!SameSecret(result.deviceProof, DeviceProof(clientNonce, link.binding, m_target.user, m_target.pwd))) {
    text = "the device failed the password proof check: not the device";
    SysLog(3, "Pulvex: stream %ld: %s failed the password proof check; its certificate is not pinned", m_id,
           link.pinKey.c_str());
    return Outcome::kAuthFailed;
  }
  if (!PinProvenCertificate(pins, link.pinKey, fingerprint, "Pulvex")) {
    text = "the device shows another certificate than the one pinned";
    return Outcome::kAuthFailed;
  }
  return Outcome::kStopped;
}

CVekStream::Outcome CVekStream::OpenStream(Link& link, Media& media, std::string& text) {
  link.tx += Pack(StreamOpen{m_target.streamName, m_target.loginOnly ? 1 : 0}, ++m_seq);
  if (!FlushOutbox(link)) {
    text = "the device closed the connection";
    return Outcome::kOpenFailed;
  }
  // The deadline starts after the request is written and covers all frames up to the answer, so a
  // device that keeps sending other frames does not extend it while the thread waits for data.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timing.openTimeoutMs);
  for (;;) {
    Frame frame;
    if (!ReadFrame(link, frame, deadline, text)) {
      // ReadFrame sets text for a protocol error or a closed connection but leaves it alone on a
      // timeout, so this fills in the missing reason.
      if (text.empty()) text = "no answer to the stream request";
      return Stopping() ? Outcome::kStopped : Outcome::kOpenFailed;
    }
    StreamResult result;
    if (Unpack(frame, result)) {
      if (result.value == kStreamOk) return Outcome::kStopped;
      text = result.value == kStreamUnknown ? "the device has no stream " + m_target.streamName : "the device is busy";
      return result.value == kStreamUnknown ? Outcome::kNoMedia : Outcome::kOpenFailed;
    }
    // The device may send its media parameters before the stream result. Handling them here keeps
    // them in media for the first frames. Pongs queued meanwhile go out with the first flush in
    // Pump.
    if (!Handle(link, media, frame, text)) return Outcome::kOpenFailed;
  }
}

bool CVekStream::ReadFrame(Link& link, Frame& frame, std::chrono::steady_clock::time_point deadline,
                           std::string& text) {
  auto stopping = [this] { return Stopping(); };
  for (;;) {
    // The parser is asked before the socket, since one read may have brought several frames.
    // Waiting first could stall on a quiet connection with a complete frame already in memory.
    FrameParser::Result r = link.parser.Next(frame);
    if (r == FrameParser::kFrame) return true;
    if (r == FrameParser::kError) {
      text = std::string("protocol error: ") + link.parser.Error();
      return false;
    }
    char buf[16 * 1024];
    size_t n = 0;
    TlsStream::Io io = link.tls->Read(buf, sizeof buf, n);
    if (io == TlsStream::kOk) {
      link.parser.Feed(buf, n);
      continue;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // TLS may need to write before it can read on, so the direction to wait for comes from
    // WantsWrite and is not fixed to reading.
    if (io != TlsStream::kWant || !WaitFd(link.fd, m_wakeFd, link.tls->WantsWrite(),
                                          static_cast<int>(std::max<long>(0, left.count())), stopping)) {
      if (io != TlsStream::kWant) text = "the device closed the connection";
      return false;
    }
  }
}

// Sends link.tx followed by the queued commands, and returns once all of it is written. False
// means a failed connection, a stalled peer or a stop, and the callers end the session on it.
bool CVekStream::FlushOutbox(Link& link) {
  // Stamped before writing: the peer may answer before the write returns.
  const auto stamp = m_options.now();
  {
    // The lock covers just the move into link.tx. Holding it through the writes would block
    // SendPtz and SetTalk, and with them the UI thread, for as long as the network is slow.
    std::lock_guard<std::mutex> lock(m_outMutex);
    link.tx += m_outbox;
    m_outbox.clear();
  }
  auto stopping = [this] { return Stopping(); };
  while (!link.tx.empty()) {
    size_t put = 0;
    TlsStream::Io io = link.tls->Write(link.tx.data(), std::min<size_t>(link.tx.size(), 64 * 1024), put);
    if (io == TlsStream::kOk) {
      link.tx.erase(0, put);
      link.lastTx = stamp;
      continue;
    }
    // The timeout applies to each wait, not to the whole flush, so a slow peer that keeps taking
    // bytes is not cut off.
    if (io != TlsStream::kWant || !WaitFd(link.fd, m_wakeFd, link.tls->WantsWrite(), m_timing.readTimeoutMs, stopping))
      return false;
  }
  return true;
}

void CVekStream::PullTalk(Link& link) {
  std::string voice;
  {
    // Held across Take so that SetTalk cannot swap the source out and destroy it while it is being
    // read.
    std::lock_guard<std::mutex> lock(m_outMutex);
    if (!m_talk) return;
    voice = m_talk->Take();
  }
  const double stamp = std::chrono::duration<double, std::milli>(m_options.now().time_since_epoch()).count();
  link.tx += PackTalkVoice(std::move(voice), stamp);
}

void CVekStream::OnMediaData(Media& media, int32_t type, const std::string& info, const std::string& data) {
  const bool video = type == kLiveVideo;
  // Without parameters the codec is unknown and the frame could not be described to a reader, so
  // media that arrives first is dropped.
  if (!media.haveParam || data.empty() || data.size() > static_cast<size_t>(kFrameBufferSize)) return;
  if (video ? !media.param.bHaveVideo : !media.param.bHaveAudio) return;
  auto frame = std::make_shared<PulledFrame>();
  if (!DecodeLiveFrameInfo(info, frame->info)) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  if (video) {
    // The device's key flag is believed only when the picture agrees.
    const bool key = frame->info.nFlag == 1 || IsKeyFrameData(media.videoCodec, bytes, data.size());
    frame->info.nFlag = key ? 1 : 0;
    // Only video waits for the key frame; audio is delivered from the start.
    if (media.waitKey && !key) return;
    media.waitKey = false;
  } else {
    frame->info.nFlag = 0;
    frame->info.nPtsOffset = 0;
  }
  frame->data.assign(bytes, bytes + data.size());
  // Map runs after the checks above, so dropped frames leave the clock untouched. Video and audio
  // each have their own clock.
  frame->info.dTimestamp = Clock(video).Map(frame->info.dTimestamp);
  Deliver(video, frame);
}

// Returns false only when the device ends the stream, with the reason in text. Unpack fails on a
// frame of another kind, so the chain tries one kind after another, and frames that match none are
// ignored.
bool CVekStream::Handle(Link& link, Media& media, const Frame& frame, std::string& text) {
  MediaParam param;
  MediaData data;
  Alarm alarm;
  mirtel::Status status;
  PtzReply ptz;
  if (frame.type == kPing) {
    link.tx += Pack(Pong{}, frame.seq);
  } else if (frame.type == kPong) {
  } else if (Unpack(frame, data)) {
    if (data.mediaType == kLiveVideo || data.mediaType == kLiveAudio)
      OnMediaData(media, data.mediaType, data.info, data.data);
  } else if (Unpack(frame, param)) {
    _MEDIA_PARAM block;
    if (param.mediaType != kLiveParam || !DecodeLiveParam(param.text, block)) {
      SysLog(3, "Pulvex: stream %ld ignored media parameters it cannot use", m_id);
      return true;
    }
    // A device may repeat its parameters. Passing on an identical block would make receivers start
    // over and hold video back until the next key frame for nothing.
    if (media.haveParam && memcmp(&block, &media.param, sizeof block) == 0) return true;
    media.param = block;
    media.haveParam = true;
    media.videoCodec = block.bHaveVideo ? CodecFromText(block.video.szCodec) : AV_CODEC_ID_NONE;
    // Frames from before the change belong to the old parameters, so video waits for a new key
    // frame and the kept GOP is dropped. Both are done before the sink hears of the new block.
    media.waitKey = true;
    DropGop();
    m_sink->OnMedia(m_id, block);
  } else if (Unpack(frame, alarm)) {
    // The receiver gets the block as raw bytes of this structure, so a text of another size is
    // dropped.
    if (alarm.text.size() == sizeof(_DEV_ALARM_INFO)) Status(kStatusAlarm, "", alarm.text);
  } else if (Unpack(frame, status)) {
    // The device's answers to talk (6 started, 7 refused, 8 ended, 9 no
    // change) are logged only: those numbers mean other things to the
    // stream's receivers.
    if (status.type >= 6 && status.type <= 9)
      SysLog(6, "Pulvex: stream %ld talk answer %d from the device", m_id, status.type);
    // One digit per channel is let through, such as "0110"; a text with another character, such as
    // "01 1", is dropped.
    if (status.type == kDeviceChannelStates && status.text.size() <= 256 &&
        status.text.find_first_not_of("01") == std::string::npos)
      Status(kStatusChannelState, status.text);
  } else if (Unpack(frame, ptz)) {
    if (ptz.text.size() <= kMaxPtzText) Status(kStatusPtzAnswer, ptz.text);
  } else if (frame.type == kStreamResult) {
    StreamResult result;
    if (Unpack(frame, result) && result.value != kStreamOk) {
      text = "the device ended the stream";
      return false;
    }
  }
  return true;
}

CVekStream::Outcome CVekStream::Pump(Link& link, Media& media, std::string& text) {
  while (!Stopping()) {
    PullTalk(link);
    const auto now = m_options.now();
    // A ping is added just when nothing else is waiting and nothing was sent for keepAliveMs. Talk
    // voice and commands refresh lastTx themselves, so they take the ping's place.
    if (link.tx.empty() && now - link.lastTx >= std::chrono::milliseconds(m_options.keepAliveMs))
      link.tx += Pack(Ping{}, ++m_seq);
    if (!FlushOutbox(link)) {
      text = "the device does not take what is sent";
      return Stopping() ? Outcome::kStopped : Outcome::kLost;
    }
    // Any bytes received count as a sign of life, pongs included, so a stream without media stays
    // up as long as the device answers the pings.
    if (now - link.lastRx >= std::chrono::milliseconds(m_options.deadPeerMs)) {
      text = "no data from the device";
      return Outcome::kLost;
    }
    // Short waits: talk goes out every 20 ms, and an injected clock is
    // looked at often.
    pollfd p[2] = {{link.fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    bool talking = false;
    {
      std::lock_guard<std::mutex> lock(m_outMutex);
      talking = m_talk != nullptr;
    }
    const int waitMs = talking ? 20 : 200;
    // Bytes that TLS has already taken from the socket no longer make it readable, so with data
    // pending poll is skipped; it could otherwise sleep while frames wait. The zeroed revents then
    // let the turn go on to the read.
    if (!link.tls->Pending() && poll(p, 2, waitMs) < 0 && errno != EINTR) {
      text = std::strerror(errno);
      return Outcome::kLost;
    }
    // A command is queued before its wake-up is written, so one whose wake-up is drained here is
    // found by the flush at the top of the next turn.
    if (p[1].revents) DrainWake(m_wakeFd);
    if (!link.tls->Pending() && !(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    // A bounded read per turn keeps commands and keep-alive moving under a flood.
    for (size_t budget = 0; budget < 512 * 1024 && !Stopping();) {
      char buf[64 * 1024];
      size_t n = 0;
      TlsStream::Io io = link.tls->Read(buf, sizeof buf, n);
      if (io == TlsStream::kWant) break;
      if (io != TlsStream::kOk) {
        text = io == TlsStream::kClosed ? "the device closed the stream" : "connection lost";
        return Outcome::kLost;
      }
      budget += n;
      link.lastRx = m_options.now();
      link.parser.Feed(buf, n);
      Frame frame;
      FrameParser::Result r;
      // All complete frames are taken out before the next read, so the parser keeps at most an
      // unfinished one between reads.
      while ((r = link.parser.Next(frame)) == FrameParser::kFrame) {
        if (!Handle(link, media, frame, text)) return Outcome::kLost;
      }
      if (r == FrameParser::kError) {
        text = std::string("protocol error: ") + link.parser.Error();
        return Outcome::kLost;
      }
    }
  }
  return Outcome::kStopped;
}

CVekStream::Outcome CVekStream::RunSession(const std::string&, std::string& text, bool& wasOnline) {
  Link link;
  Media media;
  Outcome outcome = Connect(link, text);
  if (outcome == Outcome::kStopped && !Stopping()) outcome = Login(link, text);
  if (outcome == Outcome::kStopped && !Stopping()) outcome = OpenStream(link, media, text);
  // A stop during the opening steps makes their waits fail like a timeout. Testing the flag first
  // reports that as a stop and not as a failed connection.
  if (outcome != Outcome::kStopped || Stopping()) return Stopping() ? Outcome::kStopped : outcome;
  // ReadFrame does not stamp lastRx, so without this Pump would take the device as silent since
  // the clock's epoch and give up on its first turn.
  link.lastRx = link.lastTx = m_options.now();
  {
    // Going online and clearing the queue share one lock, so a text that SendPtz accepts after
    // this point cannot be wiped by the clear.
    std::lock_guard<std::mutex> lock(m_outMutex);
    m_online = true;
    m_outbox.clear();  // commands of an earlier connection are stale
    if (m_talkOn) m_outbox += Pack(Talk{1}, 0);
  }
  wasOnline = true;
  Status(kStatusOnline);
  outcome = Pump(link, media, text);
  {
    // From here on SendPtz refuses texts and SetTalk just records its state, until a later session
    // is online.
    std::lock_guard<std::mutex> lock(m_outMutex);
    m_online = false;
  }
  return outcome;
}

}  // namespace kavo

/*
 * Runs the media session of one connection. An open request is answered first and, unless it is
 * login-only, followed by the parameter block; after that the timer call sends video and audio as
 * their deadlines pass. NextDeadline tells the caller when that call is next due. Nothing here
 * closes a stream once it is open, so a second open request on the same object is answered as
 * busy.
 */
#include "tools/devsim/SimLiveStream.h"

#include <cctype>

#include "sdk/mirtel/MirtelProtocol.h"
#include "tools/devsim/SimDevice.h"
#include "tools/devsim/SimMedia.h"

using namespace mirtel;

namespace {

// One audio packet holds 320 samples, which last 40 ms at 8000 samples a second; the two must
// change together.
constexpr auto kAudioPeriod = std::chrono::milliseconds(40);
constexpr size_t kCongested = 512 * 1024;

// "mpeg4", "mpeg4cif", "h264cif", "h264-<resolution>", each with an
// optional "-<channel>"; sub: a "cif" stream.
bool ParseStreamName(const std::string& name, bool& sub, int& channel) {
  std::string base = name;
  channel = 0;
  size_t dash = base.rfind('-');
  // A channel is one to three digits after the last dash, which also keeps stoi in range.
  // "h264-D1-12" gives channel 12 and base "h264-D1"; in plain "h264-D1" the tail is not all
  // digits, so it stays part of the name.
  if (dash != std::string::npos && dash + 1 < base.size() &&
      base.find_first_not_of("0123456789", dash + 1) == std::string::npos && base.size() - dash <= 4) {
    channel = std::stoi(base.substr(dash + 1));
    base.erase(dash);
  }
  sub = base == "mpeg4cif" || base == "h264cif";
  if (base == "mpeg4" || sub) return true;
  if (base.rfind("h264-", 0) != 0 || base.size() == 5) return false;
  for (size_t i = 5; i < base.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(base[i]))) return false;
  return true;
}

}  // namespace

bool CSimLiveStream::Handle(const Frame& frame, Clock::time_point now) {
  StreamOpen open;
  TalkData talk;
  if (Unpack(frame, open)) {
    // The test of m_open comes first, so a repeated request never reaches Open and cannot disturb
    // the running session.
    bool ok = !m_open && Open(open.name, open.loginOnly != 0);
    m_send(Pack(StreamResult{ok ? kStreamOk : m_open ? kStreamBusy : kStreamUnknown}, frame.seq));
    if (!ok || !m_media) return true;
    const _MEDIA_PARAM param = SimLiveParam(*m_clip, true);
    // The struct goes out as its raw bytes, so its memory layout is the wire layout.
    m_send(Pack(MediaParam{kLiveParam, std::string(reinterpret_cast<const char*>(&param), sizeof param)}));
    if (m_device.Config().streamFault) {
      m_device.Journal("stream fault sent");
      // These bytes skip Pack, so the client gets something that is not a packed frame.
      m_send(std::string(64, '\xff'));
    }
    // Both streams are due at once; the next timer call sends the first video frame and audio
    // packet.
    m_nextVideo = m_nextAudio = now;
    return true;
  }
  if (Unpack(frame, talk)) {
    m_device.TalkAudioReceived(talk.data);
    return true;
  }
  return false;
}

bool CSimLiveStream::Open(const std::string& name, bool loginOnly) {
  bool sub = false;
  int channel = 0;
  const SimDeviceConfig& cfg = m_device.Config();
  if (!cfg.live || !ParseStreamName(name, sub, channel)) {
    m_device.Journal("stream refused " + name);
    return false;
  }
  // Channels count from 1 while the state string is indexed from 0: with states "101", channel 2
  // reads the '0' at index 1 and is refused. The size test must precede the index. Channel 0 means
  // the name had no suffix and skips all this.
  if (channel > 0 &&
      (!cfg.IsNvr() || channel > cfg.channels || cfg.channelStates.size() < static_cast<size_t>(channel) ||
       cfg.channelStates[static_cast<size_t>(channel - 1)] != '1')) {
    m_device.Journal("stream refused " + name + ": no such channel online");
    return false;
  }
  m_open = true;
  m_media = !loginOnly;
  m_device.Journal(std::string(loginOnly ? "stream hold " : "stream open ") + name);
  if (!m_media) return true;
  m_clip = sub ? SimClip(cfg.liveCodec, 176, 144) : SimClip(cfg.liveCodec, 320, 240);
  if (m_clip->frames.empty()) {
    m_device.Journal("stream refused " + name + ": no encoder for " + cfg.liveCodec);
    // Undoes the flags set above, so the client may try another open.
    m_open = m_media = false;
    return false;
  }
  return true;
}

CSimLiveStream::Clock::time_point CSimLiveStream::NextDeadline() const {
  // A session without media has nothing to send, so it must not wake the caller.
  if (!m_media) return Clock::time_point::max();
  return std::min(m_nextVideo, m_nextAudio);
}

void CSimLiveStream::OnTimer(Clock::time_point now, size_t unsent) {
  if (!m_media) return;
  if (now >= m_nextVideo) SendVideo(now, unsent > kCongested);
  if (now >= m_nextAudio) SendAudio(now);
}

void CSimLiveStream::SendVideo(Clock::time_point now, bool congested) {
  // The position, stamp and deadline advance even for a dropped frame, so a slow client sees a gap
  // in the stamps and not a delayed stream.
  const SimEncodedFrame& f = m_clip->frames[m_next];
  m_next = (m_next + 1) % m_clip->frames.size();
  const double period = 1000.0 / m_clip->fps;
  if (congested) m_skipToKey = true;
  // Frames after a dropped one depend on it, so sending resumes only at a key frame that comes up
  // while the connection is not congested.
  if (m_skipToKey && f.key && !congested) m_skipToKey = false;
  if (!m_skipToKey) m_send(Pack(MediaData{kLiveVideo, EncodeFrameInfo(f.key ? 1 : 0, m_stampMs), f.data}));
  m_stampMs += period;
  m_nextVideo += std::chrono::microseconds(static_cast<int64_t>(period * 1000));
  // After a stall the missed slots are given up; otherwise every overdue frame would go out in a
  // burst.
  if (m_nextVideo < now) m_nextVideo = now;
}

void CSimLiveStream::SendAudio(Clock::time_point now) {
  // The phase persists between packets, so the sine continues without a jump at each boundary.
  m_send(Pack(MediaData{kLiveAudio, EncodeFrameInfo(0, m_audioStampMs), ToneMuLaw(m_tonePhase, 320)}));
  m_audioStampMs += 40;
  m_nextAudio += kAudioPeriod;
  if (m_nextAudio < now) m_nextAudio = now + kAudioPeriod;
}

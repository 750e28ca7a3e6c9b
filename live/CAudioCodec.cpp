/*
 * Plays talk-back sound by passing packets from InputData through a map sorted by key to
 * DecodePass, which hands PCM to a renderer. OpenDec must come first, since InputData refuses
 * packets while the decoder is not open. The decode thread repeats DecodePass and sleeps briefly
 * when a pass writes nothing. One mutex covers the map and the renderer, so input and decoding can
 * run on different threads. CloseDec stops the thread before it drops the queue and the output.
 */
#include "live/CAudioCodec.h"

#include <chrono>
#include <cstring>

#include "core/Log.h"
#include "live/CNullAudioRenderer.h"
#include "live/CQtAudioRenderer.h"
#include "live/G711.h"

namespace {

// Builds the number from single bytes, so neither alignment nor host byte order matters; A0 00
// gives 160.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

}  // namespace

CAudioCodec::CAudioCodec() = default;

CAudioCodec::~CAudioCodec() { CloseDec(); }

int64_t CAudioCodec::NowMs() const {
  if (m_clock) return m_clock();
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

size_t CAudioCodec::QueuedPackets() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_packets.size();
}

std::unique_ptr<IAudioRenderer> CAudioCodec::MakeRenderer() {
  if (m_makeRenderer) return m_makeRenderer();
  return std::make_unique<CQtAudioRenderer>();
}

int CAudioCodec::OpenDec(void* /*wnd*/) {
  if (m_bOpen) {
    WriteLog(6, "CAudioCodec: decode have opened.");
    return 0;
  }
  std::unique_ptr<IAudioRenderer> renderer = MakeRenderer();
  if (!renderer) {
    WriteLog(6, "CAudioCodec: new audio render failed.");
    return -1;
  }
  const AudioWaveFormat format = MakeWaveFormat(m_nSampleRate, m_nBitsPerSample, m_nChannels);
  if (!renderer->Init()) {
    // An injected renderer that fails is reported to the caller; only the default output falls
    // back to the null sink.
    if (m_makeRenderer) return -2;
    // A station without a sound device still talks; the answer is paced and dropped.
    WriteLog(5, "CAudioCodec: no sound device, the talk-back sound goes to a null sink.");
    renderer = std::make_unique<CNullAudioRenderer>();
    renderer->Init();
  }
  if (!renderer->AllocBuffer(format, m_nAudioType == 0 ? 10240 : 20480)) {
    WriteLog(6, "CAudioCodec: alloc dsound buffer failed.");
    renderer->Close();
    return -1;
  }
  renderer->SetVolume(100);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_renderer = std::move(renderer);
    m_bRebuffering = true;
    m_lastWriteMs = 0;
  }
  m_nExit = 0;
  // Must be set before the thread starts, because its loop ends as soon as it reads false.
  m_bOpen = true;
  if (m_bOwnThread) m_thread = std::thread(&CAudioCodec::DecodeAudioData, this);
  return 0;
}

int CAudioCodec::InputData(const BYTE* packet, int length) {
  if (!m_bOpen) {
    WriteLog(6, "CAudioCodec: decode hav't open,decode refuse.");
    return -1;
  }
  // The device's bytes decide nothing about memory: the packet must hold
  // its header and the payload it announces, within one packet buffer.
  if (!packet || length < kHeaderSize || length > kPacketBuffer ||
      kHeaderSize + Le16(packet + kPayloadSizeOffset) > length) {
    WriteLog(3, "CAudioCodec: malformed audio packet refused, length=%d", length);
    return -1;
  }
  const uint32_t key = Le32(packet + kKeyOffset);
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_packets.find(key);
  // A new key arriving at 50 queued packets pushes out the lowest key; a repeated key replaces its
  // packet and pushes out nothing.
  if (found == m_packets.end() && m_packets.size() >= kMaxQueued) m_packets.erase(m_packets.begin());
  m_packets[key].assign(packet, packet + length);
  return 0;
}

bool CAudioCodec::DecodePass() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_renderer || !m_renderer->HasBuffer()) return false;
  if (m_nAudioType == 1) return false;  // AAC talk is not played
  const size_t n = m_packets.size();
  // Playback starts at 10 packets and then runs on with fewer until the queue is empty, so a dip
  // to 3 does not start the gathering again.
  if (n == 0 || (n < kStartPackets && m_bRebuffering)) {
    m_bRebuffering = true;
    m_renderer->ResetPosition();
    m_renderer->SetVolume(0);
    return false;
  }
  m_bRebuffering = false;
  const int w = m_renderer->CanWrite();
  if (w == 0) return false;
  const int64_t now = NowMs();
  if (w < 0) {
    m_renderer->SetVolume(0);  // dry: silence rather than the ring's old sound
    // A dry ring waits for more packets, but not for long: 3 packets 60 ms after the last write
    // wait, while 8 packets or a gap of 125 ms go on.
    if (now - m_lastWriteMs < 125 && n < 8) {
      WriteLog(6, "pAudioCodec->audiopack.size() == %d", static_cast<int>(n));
      return false;
    }
  }
  m_lastWriteMs = now;
  std::vector<uint8_t> packet = std::move(m_packets.begin()->second);
  m_packets.erase(m_packets.begin());
  const int payload = Le16(packet.data() + kPayloadSizeOffset);
  const int streamType = packet[kStreamTypeOffset];
  // InputData lets through payloads of up to 1580 bytes, but pcm has room for 1360 samples, one
  // per mu-law byte.
  if (payload > kMaxPayload || streamType == 0) {
    WriteLog(3, "Decode audio data failed. payload_size=%d, streamtype=%d", payload, streamType);
    return false;
  }
  int16_t pcm[kMaxPayload];
  const int bytes = G711_ULawDecode(pcm, packet.data() + kHeaderSize, payload);
  m_renderer->SetVolume(100);
  m_renderer->Write(reinterpret_cast<const char*>(pcm), bytes);
  m_bStarted = true;
  return true;
}

void CAudioCodec::DecodeAudioData() {
  WriteLog(6, "begin decode audio data.");
  while (m_bOpen) {
    if (!DecodePass()) Pause();
  }
  // The output ends with the decoder's close, on the thread that opened it.
  m_nExit = 1;
}

int CAudioCodec::CloseDec() {
  if (!m_bOpen) return 0;
  m_bOpen = false;
  // Joined before the mutex is taken: DecodePass needs that mutex, so waiting for the thread while
  // holding it could deadlock.
  if (m_thread.joinable()) m_thread.join();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_packets.clear();
  if (m_renderer) m_renderer->Close();
  m_renderer.reset();
  WriteLog(6, "CAudioCodec: close decoder.");
  return 0;
}

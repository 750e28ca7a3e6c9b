#include "sdk/avi/CWriteAviFile.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <numeric>

#include "sdk/avi/AviIo.h"
#include "sdk/media/AacConfig.h"

using avi::FourCC;
using avi::PutLE16;
using avi::PutLE32;

namespace {

uint32_t SteadyTicks() {
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

uint32_t VideoHandler(int videotype) {
  switch (videotype) {
    case 1: return FourCC("H264");
    case 2: return FourCC("H265");
    default: return FourCC("XVID");
  }
}

// Field writer over a header image.
struct Image {
  uint8_t* p;
  void Tag(size_t at, const char (&s)[5]) { PutLE32(p + at, FourCC(s)); }
  void U32(size_t at, uint32_t v) { PutLE32(p + at, v); }
  void U16(size_t at, uint16_t v) { PutLE16(p + at, v); }
};

struct HeaderParams {
  bool av;
  int videotype, audiotype;
  int width, height, bitrate, framerate;
  int samplerate, channels, audioBitrate;
};

void PutVideoStream(Image& h, const HeaderParams& v) {
  const uint32_t handler = VideoHandler(v.videotype);
  h.Tag(88, "LIST");
  h.U32(92, 4240);
  h.Tag(96, "strl");
  h.Tag(100, "strh");
  h.U32(104, 56);
  h.Tag(108, "vids");
  h.U32(112, handler);
  h.U32(128, 1);
  h.U32(132, uint32_t(v.framerate));
  h.U32(140, 1801);
  h.U32(144, 0x100000);
  h.U32(148, 0xFFFFFFFF);
  h.U16(160, uint16_t(v.width));
  h.U16(162, uint16_t(v.height));
  h.Tag(164, "strf");
  h.U32(168, 40);
  h.U32(172, 40);
  h.U32(176, uint32_t(v.width));
  h.U32(180, uint32_t(v.height));
  h.U16(184, 1);
  h.U16(186, 24);
  h.U32(188, handler);
  h.U32(192, uint32_t(v.width) * uint32_t(v.height) * 24 / 8);
  h.Tag(212, "JUNK");
  h.U32(216, 4116);
  h.U16(220, 4);
  h.Tag(228, "00dc");
}

// AAC as FFmpeg's own AVI muxer writes it, which is what players built on
// it expect: one frame per chunk of 1024 samples (scale 1024 / rate sample
// rate, sample size 0), a block align of the largest frame and the
// AudioSpecificConfig behind the WAVEFORMATEX. The super-index JUNK that
// follows shrinks by what the format grew, so every other field of the
// image keeps its place.
void PutAacFormat(Image& h, const HeaderParams& a) {
  const uint32_t rate = uint32_t(std::max(a.samplerate, 1));
  const uint32_t gcd = std::gcd(1024u, rate);
  h.U32(4376, 1024 / gcd);
  h.U32(4380, rate / gcd);
  h.U32(4400, 0);
  uint8_t config[2];
  const bool known = kavo::AacLcConfig(a.samplerate, a.channels, config);
  const uint32_t formatBytes = avi::kAacFormatBytes;
  h.U32(4416, formatBytes);
  h.U16(4420, 0x00FF);
  h.U32(4428, uint32_t(std::max(a.audioBitrate, 0) / 8));
  h.U16(4432, uint16_t(768 * std::max(a.channels, 1)));
  h.U16(4434, 16);
  h.U16(4436, known ? 2 : 0);
  if (known) std::memcpy(h.p + 4438, config, 2);
  const size_t junk = 4420 + formatBytes;
  h.Tag(junk, "JUNK");
  h.U32(junk + 4, uint32_t(4116 - (formatBytes - 16)));
  h.U16(junk + 8, 4);
  h.Tag(junk + 16, "01wb");
}

void PutAudioStream(Image& h, const HeaderParams& a) {
  h.Tag(4336, "LIST");
  h.U32(4340, 4216);
  h.Tag(4344, "strl");
  h.Tag(4348, "strh");
  h.U32(4352, 56);
  h.Tag(4356, "auds");
  h.U32(4360, a.audiotype == 1 ? FourCC("MP4A") : 1u);
  h.U32(4376, 1);
  h.U32(4380, uint32_t(a.samplerate));
  h.U32(4388, 0x75400);
  h.U32(4392, 0x3000);
  h.U32(4396, 0xFFFFFFFF);
  h.U32(4400, 1);
  h.Tag(4412, "strf");
  h.U32(4416, 16);
  h.U16(4422, uint16_t(a.channels));
  h.U32(4424, uint32_t(a.samplerate));
  if (a.audiotype == 1) {
    PutAacFormat(h, a);
    return;
  }
  // G.711 as it is stored: one byte per sample and channel, so players
  // time the audio by its real byte rate.
  h.U16(4420, 7);
  h.U32(4428, uint32_t(a.samplerate * a.channels));
  h.U16(4432, uint16_t(a.channels));
  h.U16(4434, 8);
  h.Tag(4436, "JUNK");
  h.U32(4440, 4116);
  h.U16(4444, 4);
  h.Tag(4452, "01wb");
}

// The OpenDML placeholder, the software tag, filler and the movi list
// header, starting where the stream lists end.
void PutTail(Image& h, size_t at) {
  h.Tag(at, "JUNK");
  h.U32(at + 4, 260);
  h.Tag(at + 8, "odml");
  h.Tag(at + 12, "dmlh");
  h.U32(at + 16, 248);
  const size_t info = at + 268;
  h.Tag(info, "LIST");
  h.U32(info + 4, 24);
  h.Tag(info + 8, "INFO");
  h.Tag(info + 12, "ISFT");
  h.U32(info + 16, 11);
  std::memcpy(h.p + info + 20, "Lavf52.7.0", 11);
  h.Tag(info + 32, "JUNK");
  h.U32(info + 36, 1016);
  h.Tag(info + 1056, "LIST");
  h.U32(info + 1060, 0);
  h.Tag(info + 1064, "movi");
}

void BuildHeader(std::vector<uint8_t>& image, const HeaderParams& v) {
  image.assign(v.av ? avi::kHeaderAvBytes : avi::kHeaderVideoBytes, 0);
  Image h{image.data()};
  h.Tag(0, "RIFF");
  h.U32(4, uint32_t(image.size() - 8));
  h.Tag(8, "AVI ");
  h.Tag(12, "LIST");
  h.U32(16, v.av ? 8808 : 4584);
  h.Tag(20, "hdrl");
  h.Tag(24, "avih");
  h.U32(28, 56);
  h.U32(32, uint32_t(1000000 / v.framerate));
  h.U32(36, uint32_t(v.bitrate / 8));
  h.U32(44, 0x910);
  h.U32(56, v.av ? 2 : 1);
  h.U32(60, 0x100000);
  h.U32(64, uint32_t(v.width));
  h.U32(68, uint32_t(v.height));
  PutVideoStream(h, v);
  if (v.av) PutAudioStream(h, v);
  PutTail(h, v.av ? 8560 : 4336);
}

}  // namespace

CWriteAviFile::CWriteAviFile() : m_ticks(SteadyTicks) {}

CWriteAviFile::~CWriteAviFile() {
  Stop();
  Forget();
}

int CWriteAviFile::SetFileName(const std::string& path) {
  if (path.empty() || path.size() > 255) return -1;
  avi::RemoveFile(path);
  m_path = path;
  return 0;
}

void CWriteAviFile::SetMediaParam(int audioEnable, const AVI_AUDIO_DESC* audio, const AVI_VIDEO_DESC* video) {
  if (video) {
    m_video = *video;
    m_video.codec[sizeof m_video.codec - 1] = '\0';
    m_video.privlen = std::clamp<int32_t>(m_video.privlen, 0, sizeof m_video.priv);
    const char* name = m_video.codec;
    if (StartsWith(name, "H264") || StartsWith(name, "H.264")) m_videotype = 1;
    else if (StartsWith(name, "H265") || StartsWith(name, "H.265")) m_videotype = 2;
    else m_videotype = 0;
  }
  m_audio_enable = audioEnable;
  if (audioEnable && audio) {
    m_audio = *audio;
    m_audio.codec[sizeof m_audio.codec - 1] = '\0';
    const char* name = m_audio.codec;
    m_audiotype = (StartsWith(name, "MPEG4-GENERIC") || StartsWith(name, "AACG4-GENERIC") || StartsWith(name, "AAC") ||
                   StartsWith(name, "MP4A"))
                      ? 1
                      : 0;
  }
}

size_t CWriteAviFile::HeaderBytes() const { return m_audio_enable ? avi::kHeaderAvBytes : avi::kHeaderVideoBytes; }

void CWriteAviFile::InitAVIHeader() {
  if (m_video.width == 0) m_video.width = 704;
  if (m_video.height == 0) m_video.height = 576;
  if (m_video.bitrate == 0) m_video.bitrate = 0x200000;
  if (m_video.framerate <= 0) m_video.framerate = 25;
  BuildHeader(m_header, {m_audio_enable != 0, m_videotype, m_audiotype, m_video.width, m_video.height, m_video.bitrate,
                         m_video.framerate, m_audio.samplerate, m_audio.channels, m_audio.bitrate});
}

int CWriteAviFile::Start() {
  if (m_running) return 1;
  m_keySeen = false;
  m_videoFrames = m_audioFrames = 0;
  m_videoBytes = m_audioBytes = m_paddedBytes = 0;
  m_stampedFrames = m_arrivedFrames = 0;
  m_firstStampMs = m_lastStampMs = 0;
  m_firstArrivalMs = m_lastArrivalMs = 0;
  m_startTick = m_ticks();
  try {
    InitAVIHeader();
    m_index.clear();
  } catch (const std::bad_alloc&) {
    return -101;
  }
  if (m_path.empty()) return -1;
  Forget();
  m_record_fp = avi::OpenFile(m_path, "wb");
  if (!m_record_fp) return -103;
  // Flushed at once so that a crash still leaves a recognisable file.
  if (!WriteAVIHeader() || std::fflush(m_record_fp) != 0) {
    Forget();
    return -103;
  }
  m_running = true;
  return 1;
}

uint64_t CWriteAviFile::ProjectedFileBytes() const {
  const uint64_t data = m_videoBytes + m_audioBytes;
  const uint64_t padded = (data + 3) / 4 * 4;
  return HeaderBytes() + padded + (m_index.empty() ? 0 : 8 + 16 * uint64_t(m_index.size()));
}

bool CWriteAviFile::WouldExceedLimit(int chunkLen) const {
  const uint64_t data = m_videoBytes + m_audioBytes + 8 + uint64_t(std::max(chunkLen, 0));
  const uint64_t total = HeaderBytes() + data + 3 + 8 + 16 * (uint64_t(m_index.size()) + 1);
  return total > m_maxFileBytes;
}

bool CWriteAviFile::WriteBytes(const void* p, size_t n) {
  if (n == 0) return true;
  if (m_record_fp && std::fwrite(p, 1, n, m_record_fp) == n) return true;
  Forget();
  return false;
}

void CWriteAviFile::Forget() { CloseFile(); }

bool CWriteAviFile::CloseFile() {
  if (!m_record_fp) return true;
  // The close flushes what is still buffered: a full disk may show only here.
  const bool closed = std::fclose(m_record_fp) == 0;
  m_record_fp = nullptr;
  return closed;
}

int CWriteAviFile::WriteChunk(uint32_t ckid, uint32_t flags, const unsigned char* pre, int preLen,
                              const unsigned char* data, int len) {
  const int chunkLen = preLen + len;
  // Never write a chunk our own reader would refuse.
  if (len > avi::kMaxChunkBytes - preLen || WouldExceedLimit(chunkLen)) return -1;
  const uint64_t offset = 4 + m_videoBytes + m_audioBytes;
  try {
    m_index.push_back({ckid, flags, uint32_t(offset), uint32_t(chunkLen)});
  } catch (const std::bad_alloc&) {
    return -1;
  }
  uint8_t head[8];
  PutLE32(head, ckid);
  PutLE32(head + 4, uint32_t(chunkLen));
  if (!WriteBytes(head, 8) || !WriteBytes(pre, size_t(preLen)) || !WriteBytes(data, size_t(len))) {
    m_index.pop_back();
    return -1;
  }
  // Each whole chunk reaches the system at once, so that a crash or a kill
  // loses none that was written (the start-up recovery indexes them). A
  // failed flush is a short write.
  if (std::fflush(m_record_fp) != 0) {
    m_index.pop_back();
    Forget();
    return -1;
  }
  return 0;
}

int CWriteAviFile::WriteVideoFrame(int keyFrame, const unsigned char* data, int len) {
  if (!m_record_fp || !data || len <= 0) return -1;
  if (!m_keySeen && !keyFrame) return -1;
  const bool first = m_videoFrames == 0;
  const int preLen = first ? m_video.privlen : 0;
  if (WriteChunk(avi::kVideoChunk, keyFrame ? avi::kKeyFlag : 0, m_video.priv, preLen, data, len) != 0) return -1;
  m_keySeen = true;
  ++m_videoFrames;
  m_videoBytes += uint64_t(preLen) + uint64_t(len) + 8;
  return 0;
}

int CWriteAviFile::WriteVideoFrameAt(int keyFrame, const unsigned char* data, int len, int64_t stampMs,
                                     int64_t arrivalMs) {
  if (WriteVideoFrame(keyFrame, data, len) != 0) return -1;
  if (m_stampedFrames == 0) m_firstStampMs = stampMs;
  m_lastStampMs = stampMs;
  if (arrivalMs >= 0) {
    if (m_arrivedFrames == 0) m_firstArrivalMs = arrivalMs;
    m_lastArrivalMs = arrivalMs;
    ++m_arrivedFrames;
  }
  ++m_stampedFrames;
  return 0;
}

int CWriteAviFile::WriteAudioFrame(const unsigned char* data, int len) {
  if (!m_record_fp || !data || len <= 0) return -1;
  if (WriteChunk(avi::kAudioChunk, avi::kKeyFlag, nullptr, 0, data, len) != 0) return -1;
  ++m_audioFrames;
  m_audioBytes += uint64_t(len) + 8;
  return 0;
}

bool CWriteAviFile::WriteAVIIndex() {
  if (m_index.empty()) return true;
  const uint64_t data = m_videoBytes + m_audioBytes;
  m_paddedBytes = (data + 3) / 4 * 4;
  static const uint8_t kPad[3] = {0xFF, 0xFF, 0xFF};
  if (!WriteBytes(kPad, size_t(m_paddedBytes - data))) return false;
  std::vector<uint8_t> buf;
  try {
    buf = avi::IndexBlock(m_index);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return WriteBytes(buf.data(), buf.size());
}

uint32_t CWriteAviFile::EffectiveRate() const {
  if (m_describedRate && m_video.framerate > 0) return uint32_t(std::min(m_video.framerate, 1000));
  // Frames that carried their stream time: the rate between the first and
  // the last of them, which does not depend on when the file was opened or
  // stopped.
  if (m_stampedFrames >= 2 && m_lastStampMs > m_firstStampMs) {
    double spanMs = double(m_lastStampMs - m_firstStampMs);
    // The stamps cover less than the recording took by far: the camera's
    // clock ran slow. The file lasts as long as it took to record. (The
    // other way round is no sign of that: the frames held for a late reader
    // arrive all at once at the start of a file.)
    const double arrivalMs = double(m_lastArrivalMs - m_firstArrivalMs);
    if (m_arrivedFrames == m_stampedFrames && arrivalMs > spanMs * 1.25 && arrivalMs - spanMs > 2000)
      spanMs = arrivalMs;
    const double rate = double(m_stampedFrames - 1) * 1000.0 / spanMs;
    return uint32_t(std::clamp(rate + 0.5, 1.0, 1000.0));
  }
  const uint32_t seconds = (m_stopTick - m_startTick) / 1000;
  uint32_t rate = uint32_t(m_video.framerate);
  if (seconds >= 1) rate = std::min(m_videoFrames / seconds, rate);
  return rate == 0 ? 25 : rate;
}

void CWriteAviFile::UpdateAVIHeader() {
  avi::ClosedHeader c;
  c.paddedBytes = m_paddedBytes;
  c.entries = m_index.size();
  c.videoFrames = m_videoFrames;
  c.rate = EffectiveRate();
  c.audioLength = avi::AudioStreamLength(m_header, m_audioFrames, m_audioBytes - 8 * uint64_t(m_audioFrames));
  avi::PatchClosedHeader(m_header, c);
}

bool CWriteAviFile::WriteAVIHeader() {
  if (!m_record_fp || std::fseek(m_record_fp, 0, SEEK_SET) != 0) return false;
  return WriteBytes(m_header.data(), m_header.size());
}

int CWriteAviFile::Stop() {
  if (!m_running) return 0;
  m_running = false;
  m_keySeen = false;
  m_stopTick = m_ticks();
  // A file that a short write already lost stays as it was on disk.
  bool complete = m_record_fp != nullptr && WriteAVIIndex();
  if (complete) {
    UpdateAVIHeader();
    complete = WriteAVIHeader();
  }
  complete = CloseFile() && complete;
  return complete ? 1 : -1;
}

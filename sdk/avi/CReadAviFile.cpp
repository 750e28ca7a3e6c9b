/*
 * Reads AVI record files chunk by chunk and seeks in them by second. Open does the parsing: it
 * finds the chunk list at the program's fixed positions or by walking the RIFF lists, fills the
 * stream descriptions, loads the idx1 index to build a table of key-frame positions by second, and
 * takes codec configuration from the first video chunk. Afterwards ReadFrame, the seek methods and
 * the progress queries share m_pos, which mirrors the position of the FILE. The key-frame tests
 * look only at the bytes handed to them and need no open file.
 */
#include "sdk/avi/CReadAviFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "sdk/avi/AviIo.h"

using avi::FourCC;
using avi::GetLE16;
using avi::GetLE32;

namespace {

constexpr size_t kMaxHeaderScan = 64 * 1024;  // other writers' header lists must fit here
constexpr uint64_t kCandidateLow = 9892, kCandidateHigh = 19792;

// At most 31 characters go into the zeroed array, so the name stays terminated.
void CopyName(char (&dst)[32], const char* name) {
  std::memset(dst, 0, sizeof dst);
  std::strncpy(dst, name, sizeof dst - 1);
}

// Start of the NAL after the Annex-B start code at i, or 0 when none is at i.
size_t StartCodeLen(const uint8_t* p, size_t n, size_t i) {
  if (i + 3 <= n && p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) return 3;
  if (i + 4 <= n && p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 0 && p[i + 3] == 1) return 4;
  return 0;
}

// Length of the leading run of H.264 parameter sets (SPS, PPS) in p[0..n):
// the bytes before the first other NAL. 0 when the run does not start at
// byte 0 or its end is not seen inside the window.
size_t ParameterSetPrefix(const uint8_t* p, size_t n) {
  size_t i = 0;
  bool anySps = false;
  while (i < n) {
    const size_t sc = StartCodeLen(p, n, i);
    // Also leaves when the window ends right after a start code, as the NAL type cannot be read
    // then.
    if (sc == 0 || i + sc >= n) return 0;
    const int type = p[i + sc] & 0x1F;
    // The run counts only if it held an SPS. With an SPS at 0, a PPS at 20 and a slice at 28 the
    // result is 28.
    if (type != 7 && type != 8) return anySps ? i : 0;
    anySps = anySps || type == 7;
    size_t j = i + sc + 1;
    while (j < n && StartCodeLen(p, n, j) == 0) ++j;
    i = j;
  }
  // The parameter sets filled the whole window, so the last one may be cut off and its length is
  // unknown.
  return 0;
}

// Whether the index shows a pad byte after odd-length chunks (plain RIFF
// alignment); files of our own layout have none.
bool ChunksArePadded(const std::vector<AVI_IDX1_ENTRY>& index) {
  // The first odd-length chunk that has a follower decides. The 9 is the chunk header and one pad
  // byte: length 101 at offset 4 puts the next chunk at 114 when padded, at 113 when not.
  for (size_t i = 0; i + 1 < index.size(); ++i)
    if (index[i].length & 1) return index[i + 1].offset == index[i].offset + index[i].length + 9;
  return true;
}

}  // namespace

// Where the descriptions lie in the header buffer and where the chunks are.
struct CReadAviFile::Layout {
  // The defaults are the positions in our own layout; only the walk over the RIFF lists replaces
  // them.
  size_t avih = 32;        // avih data
  size_t videoStrh = 108;  // strh data of stream 0
  size_t audioStrh = 4356;
  size_t audioStrf = 4420;
  uint64_t movi = 0;  // "movi" list type
  uint64_t moviSize = 0;
  bool foreign = false;  // found by walking the RIFF lists
};

CReadAviFile::~CReadAviFile() { Close(); }

// Puts back the state of a reader without a file. Open starts with it and also ends with it on
// failure, so nothing of a half-read file stays behind.
void CReadAviFile::Close() {
  if (m_fp) std::fclose(m_fp);
  m_fp = nullptr;
  m_path.clear();
  m_table.clear();
  m_table.shrink_to_fit();
  m_tableUsed = m_seconds = 0;
  m_video = {};
  m_audio = {};
  m_mediaType = 0;
  m_moviPos = m_firstPos = m_pos = m_dataEnd = m_lastPos = m_fileSize = 0;
  m_padded = false;
  m_videoChunks = m_audioChunks = 0;
}

bool CReadAviFile::ReadAt(uint64_t pos, void* buf, size_t n) {
  if (!SeekTo(pos)) return false;
  const size_t got = std::fread(buf, 1, n, m_fp);
  // A short read still moves the FILE, so m_pos advances by what was really read.
  m_pos = pos + got;
  return got == n;
}

bool CReadAviFile::SeekTo(uint64_t pos) {
  if (!m_fp || pos > uint64_t(INT64_MAX) || fseeko(m_fp, off_t(pos), SEEK_SET) != 0) return false;
  m_pos = pos;
  return true;
}

bool CReadAviFile::IsMpeg4() const { return std::strcmp(m_video.codec, "MP4V") == 0; }
bool CReadAviFile::IsH265() const { return std::strcmp(m_video.codec, "H265") == 0; }

// Files of our own layout have the "movi" list type at a fixed place; files
// of other writers (chunks of different sizes in the header lists) are
// found by walking the RIFF lists. Both must hold video as stream 0.
bool CReadAviFile::ParseLayout(const std::vector<uint8_t>& hdr, Layout& out) const {
  // Open hands over at least a full header image, so the fixed positions read here lie inside the
  // buffer.
  const bool two = GetLE32(&hdr[56]) == 2;
  uint64_t movi = two ? avi::kMoviTypeAv : avi::kMoviTypeVideo;
  if (two) {
    // The size of the first list may move the chunk list further back: 9876 gives 9892, the usual
    // place. A value outside the range is ignored, and the "movi" tag is still checked at the
    // position chosen.
    const uint64_t candidate = uint64_t(GetLE32(&hdr[16])) + 16;
    if (candidate >= kCandidateLow && candidate <= kCandidateHigh) movi = candidate;
  }
  if (movi + 4 <= hdr.size() && GetLE32(&hdr[movi]) == FourCC("movi")) {
    out.movi = movi;
    out.moviSize = GetLE32(&hdr[movi - 4]);
    return true;
  }
  if (GetLE32(&hdr[0]) != FourCC("RIFF") || GetLE32(&hdr[8]) != FourCC("AVI ")) return false;
  out = Layout{};
  out.foreign = true;
  int strl = 0;
  uint32_t streamType = 0;
  // A file with one stream needs no audio format, so that condition counts as met from the start.
  bool video = false, audio = !two;
  uint64_t off = 12;
  while (off + 12 <= hdr.size()) {
    const uint32_t tag = GetLE32(&hdr[off]), size = GetLE32(&hdr[off + 4]);
    const uint32_t type = GetLE32(&hdr[off + 8]);
    if (tag == FourCC("LIST") && type == FourCC("movi")) {
      // The stream headers must have come before the chunk list. This test stands before the size
      // check below because the chunk data need not fit in the header buffer.
      if (!video || !audio || size < 4) return false;
      out.movi = off + 8;
      out.moviSize = size;
      return true;
    }
    const uint64_t end = off + 8 + uint64_t(size);
    if (end > hdr.size()) return false;
    if (tag == FourCC("LIST") && (type == FourCC("hdrl") || type == FourCC("strl"))) {
      // strl numbers the streams from 1. Clearing the type keeps a strf from being judged by the
      // strh of the stream before it.
      if (type == FourCC("strl")) ++strl, streamType = 0;
      // Steps over tag, size and list type only, so the list's children come next: from hdrl at 12
      // to its first chunk at 24.
      off += 12;  // descend into the list
      continue;
    }
    // The minimum sizes here and below, with the end check above, keep the fixed offsets that
    // ReadDescriptions reads inside the buffer.
    if (tag == FourCC("avih") && size >= 56) out.avih = off + 8;
    if (tag == FourCC("strh") && size >= 56) {
      streamType = type;
      if (strl == 1 && type == FourCC("vids")) out.videoStrh = off + 8, video = true;
      if (strl == 2 && type == FourCC("auds")) out.audioStrh = off + 8;
    }
    if (tag == FourCC("strf") && size >= 16 && strl == 2 && two && streamType == FourCC("auds"))
      out.audioStrf = off + 8, audio = true;
    // RIFF chunks start at even distances, so a chunk of 5 bytes takes up 6.
    off = end + (size & 1);
  }
  return false;
}

void CReadAviFile::ReadDescriptions(const std::vector<uint8_t>& hdr, const Layout& l) {
  // A handler that is none of these is taken as H.264.
  const uint32_t handler = GetLE32(&hdr[l.videoStrh + 4]);
  if (handler == FourCC("XVID")) CopyName(m_video.codec, "MP4V");
  else if (handler == FourCC("H265") || handler == FourCC("HEVC")) CopyName(m_video.codec, "H265");
  else CopyName(m_video.codec, "H264");
  m_video.width = int32_t(GetLE32(&hdr[l.avih + 32]));
  m_video.height = int32_t(GetLE32(&hdr[l.avih + 36]));
  // The main header holds bytes a second, the description bits.
  m_video.bitrate = int32_t(GetLE32(&hdr[l.avih + 4]) * 8u);
  const uint32_t scale = GetLE32(&hdr[l.videoStrh + 20]);
  int64_t rate = int32_t(GetLE32(&hdr[l.videoStrh + 24]));
  // The stream header gives the rate as a fraction. The division drops the remainder, so 30000 /
  // 1001 becomes 29.
  if (scale > 1) rate /= scale;
  // A rate from the file drives divisions and the table size: keep it sane.
  m_video.framerate = (rate <= 0 || rate > 1000) ? 25 : int32_t(rate);
  // Open sets the media type before this call; 17 stands for video with audio, and otherwise the
  // audio description stays as Close left it.
  if (m_mediaType != 17) return;
  // Other writers are recognised by the format tag, 6 for A-law or 7 for mu-law; our own layout
  // marks G.711 by a 1 in the audio stream's handler field.
  const bool g711 = l.foreign ? (GetLE16(&hdr[l.audioStrf]) == 6 || GetLE16(&hdr[l.audioStrf]) == 7)
                              : GetLE32(&hdr[l.audioStrh + 4]) == 1;
  if (g711) {
    CopyName(m_audio.codec, "G711");
    m_audio.samplerate = 8000;
    m_audio.bitspersample = 16;
    m_audio.channels = 1;
    m_audio.bitrate = 64000;
  } else {
    CopyName(m_audio.codec, "AAC");
    m_audio.samplerate = int32_t(GetLE32(&hdr[l.audioStrf + 4]));
    m_audio.channels = GetLE16(&hdr[l.audioStrf + 2]);
    m_audio.bitspersample = m_audio.channels * 8;
    m_audio.bitrate = int32_t(int64_t(m_audio.channels) * m_audio.samplerate);
  }
  m_audio.bitspercodedsample = 8;
}

bool CReadAviFile::ReadIndex(std::vector<AVI_IDX1_ENTRY>& index) {
  uint8_t head[8];
  uint64_t at = m_dataEnd;
  if (!ReadAt(at, head, 8)) return false;
  // m_padded only says so far that another writer made the file. There the index may begin one
  // byte later, behind the pad of the last chunk.
  if (GetLE32(head) != FourCC("idx1") && m_padded && ReadAt(at + 1, head, 8)) ++at;
  if (GetLE32(head) != FourCC("idx1")) return false;
  const uint64_t entries = GetLE32(head + 4) / 16;
  // A count the file cannot hold is a truncated or damaged index: refuse it
  // before allocating anything.
  if (entries == 0 || entries > (m_fileSize - at - 8) / 16) return false;
  std::vector<uint8_t> raw;
  try {
    raw.resize(entries * 16);
    index.resize(entries);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Reads on from where the 8-byte block header ended. m_pos is not advanced here, so the position
  // must be set anew with SeekTo or ReadAt before it is used.
  if (std::fread(raw.data(), 1, raw.size(), m_fp) != raw.size()) return false;
  for (uint64_t i = 0; i < entries; ++i) {
    const uint8_t* p = &raw[i * 16];
    index[i] = {GetLE32(p), GetLE32(p + 4), GetLE32(p + 8), GetLE32(p + 12)};
  }
  return true;
}

// Fills slot n with the last key frame up to video frame n * f, so that a seek lands where
// decoding can begin. At 25 frames a second slot 0 belongs to frame 0, and slot 1 is overwritten
// by frames 1 to 25 before j moves on. The rate is at least 1, as ReadDescriptions limits it.
void CReadAviFile::BuildSecondTable(const std::vector<AVI_IDX1_ENTRY>& index) {
  const int f = m_video.framerate;
  m_seconds = std::max(1, m_videoChunks / f);
  try {
    // More slots get used than there are whole seconds: 100 frames at 25 a second make m_seconds 4
    // but fill 5 slots.
    m_table.assign(size_t(m_seconds) + 100, 0);
  } catch (const std::bad_alloc&) {
    m_table.clear();
    // The file still opens without the table and can be read in order; only the methods that use
    // the table report failure.
    return;
  }
  uint64_t keyPos = m_moviPos;
  int c = 0, j = 0;
  for (const AVI_IDX1_ENTRY& e : index) {
    if (e.ckid != avi::kVideoChunk) continue;
    const uint64_t pos = m_moviPos + e.offset;
    if (e.flags == avi::kKeyFlag) keyPos = pos;
    if (size_t(j) >= m_table.size()) break;
    m_table[size_t(j)] = keyPos;
    m_tableUsed = j + 1;
    if (c % f == 0) ++j;
    ++c;
  }
}

bool CReadAviFile::ReadPrivateData(uint64_t chunkPos, uint32_t chunkLen) {
  uint8_t buf[256];
  // No configuration is taken out for H.265, so privlen stays 0.
  if (IsH265()) return true;
  if (IsMpeg4()) {
    if (!ReadAt(chunkPos + 8, buf, 29)) return false;
    static const uint8_t kVo[4] = {0, 0, 1, 1};
    if (std::memcmp(buf, kVo, 4) == 0) m_video.privlen = 18;
    else if (std::memcmp(buf + 10, kVo, 4) == 0) m_video.privlen = 29;
    else return false;
    std::memcpy(m_video.priv, buf, size_t(m_video.privlen));
    return true;
  }
  if (!ReadAt(chunkPos + 8, buf, sizeof buf)) return false;
  static const uint8_t kPps[6] = {0, 0, 0, 1, 0x28, 0xCE};
  int len = 0;
  for (int i = 0; i <= 248 && len == 0; ++i)  // a hit past 248 would not fit 256 bytes
    if (std::memcmp(buf + i, kPps, 6) == 0) len = i + 8;
  // The search for the pattern comes first; found at 20 it gives 28 bytes. This fallback stops at
  // the chunk's end, because the buffer may already hold bytes of the next chunk.
  if (len == 0) len = int(ParameterSetPrefix(buf, std::min<size_t>(chunkLen, sizeof buf)));
  // When neither search finds an end, the length is only assumed from the picture width.
  if (len == 0) len = m_video.width >= 704 ? 114 : 86;
  m_video.privlen = len;
  std::memcpy(m_video.priv, buf, size_t(len));
  return true;
}

// Returns 1, or 0 with everything closed again. The order matters: the media type is needed by
// ReadDescriptions, the frame rate by BuildSecondTable and the codec name by ReadPrivateData.
int CReadAviFile::Open(const std::string& path) {
  Close();
  m_path = path;
  m_fp = avi::OpenFile(path, "rb");
  struct stat st {};
  if (!m_fp || fstat(fileno(m_fp), &st) != 0) return Close(), 0;
  m_fileSize = uint64_t(st.st_size);
  std::vector<uint8_t> hdr(88);
  if (!ReadAt(0, hdr.data(), hdr.size())) return Close(), 0;
  const uint32_t streams = GetLE32(&hdr[56]);
  if (streams != 1 && streams != 2) return Close(), 0;
  m_mediaType = streams == 2 ? 17 : 16;
  const size_t image = streams == 2 ? avi::kHeaderAvBytes : avi::kHeaderVideoBytes;
  // The buffer covers up to 64 KiB of the file for the RIFF walk, and never less than our own
  // header image. The image must be read in full; what lies behind it may come up short and then
  // stays zero.
  hdr.resize(std::max(image, size_t(std::min<uint64_t>(m_fileSize, kMaxHeaderScan))));
  if (!ReadAt(0, hdr.data(), image)) return Close(), 0;
  if (hdr.size() > image) ReadAt(image, hdr.data() + image, hdr.size() - image);
  Layout layout;
  if (!ParseLayout(hdr, layout)) return Close(), 0;
  m_moviPos = layout.movi;
  m_dataEnd = layout.movi + layout.moviSize;
  m_padded = layout.foreign;
  ReadDescriptions(hdr, layout);

  std::vector<AVI_IDX1_ENTRY> index;
  if (!ReadIndex(index)) return Close(), 0;
  // back() is valid here, since ReadIndex refuses an index without entries.
  m_lastPos = m_moviPos + index.back().offset;
  if (m_padded) m_padded = ChunksArePadded(index);
  const AVI_IDX1_ENTRY* firstVideo = nullptr;
  for (const AVI_IDX1_ENTRY& e : index) {
    if (e.ckid == avi::kVideoChunk) {
      if (!firstVideo) firstVideo = &e;
      ++m_videoChunks;
    } else if (e.ckid == avi::kAudioChunk) {
      ++m_audioChunks;
    }
  }
  if (!firstVideo) return Close(), 0;
  BuildSecondTable(index);
  if (!ReadPrivateData(m_moviPos + firstVideo->offset, firstVideo->length)) return Close(), 0;
  m_firstPos = m_moviPos + 4;
  if (!SeekTo(m_firstPos)) return Close(), 0;
  return 1;
}

int CReadAviFile::GetMediaParam(unsigned char* mediaType, _VIDEO_PARAM* video, _AUDIO_PARAM* audio) const {
  if (mediaType) *mediaType = (unsigned char)m_mediaType;
  if (video) {
    std::memset(video, 0, sizeof *video);
    std::memcpy(video->szCodec, m_video.codec, sizeof video->szCodec);
    video->nWidth = m_video.width;
    video->nHeight = m_video.height;
    video->nFrameRate = m_video.framerate;
    video->nBitRate = m_video.bitrate;
    if (m_video.privlen >= 1 && m_video.privlen <= 256) std::memcpy(video->priv, m_video.priv, size_t(m_video.privlen));
    video->nPrivLen = m_video.privlen;
  }
  if (audio) {
    std::memset(audio, 0, sizeof *audio);
    std::memcpy(audio->szCodec, m_audio.codec, sizeof audio->szCodec);
    audio->nSampleRate = m_audio.samplerate;
    audio->nBitsPerSample = m_audio.bitspersample;
    audio->nChannels = m_audio.channels;
    audio->nCodedBits = m_audio.bitspercodedsample;
    audio->nBitRate = m_audio.bitrate;
  }
  return 0;
}

// Returns 1 even when no file is open; the description is then the zeroed one that Close leaves.
int CReadAviFile::GetVideoHeader(AVI_VIDEO_DESC* desc) const {
  if (desc) *desc = m_video;
  return 1;
}

int CReadAviFile::GetAudioHeader(AVI_AUDIO_DESC* desc) const {
  if (desc) *desc = m_audio;
  return 1;
}

// Gives 0 on success, -1 without a file, for a second out of range or on a failed seek, and -2
// when the table has no slot for that second.
int CReadAviFile::SeekToSecond(int second) {
  if (!m_fp || second < 0 || second >= m_seconds) return -1;
  if (m_table.empty() || second >= m_tableUsed) return -2;
  return SeekTo(m_table[size_t(second)]) ? 0 : -1;
}

// Searches the second table, not the index, so key frames without a slot are passed over: with
// keys at frames 0, 10 and 20 at 25 frames a second, the next one found after frame 0 is frame 20.
int CReadAviFile::SeekNextKeyFrame() {
  if (!m_fp) return -1;
  if (m_pos >= m_dataEnd) return -2;
  if (m_table.empty()) return -3;
  for (int i = 0; i < m_tableUsed; ++i)
    if (m_table[size_t(i)] > m_pos) return SeekTo(m_table[size_t(i)]) ? 0 : -1;
  return -4;
}

// Gives the first slot at or behind the position: with slots at 10000, 50000 and 90000, position
// 50001 gives 2. Behind the last slot the result is -1.
int CReadAviFile::GetCurSecond() const {
  if (m_table.empty()) return -1;
  for (int i = 0; i < m_tableUsed; ++i) {
    if (m_table[size_t(i)] >= m_pos) {
      while (i > 0 && m_table[size_t(i - 1)] == m_table[size_t(i)]) --i;
      return i;
    }
  }
  return -1;
}

// Returns the chunk's length; 0 on a short read or an unknown tag, -1 without a file, -2 at the
// end of the chunk data, -3 for a chunk that does not fit. The two flags are set only when a video
// or audio chunk was delivered.
int CReadAviFile::ReadFrame(unsigned char* buffer, int* isVideo, int* isKey, int bufferSize) {
  if (!m_fp) return -1;
  if (m_pos >= m_dataEnd) return -2;
  uint8_t head[8];
  if (!ReadAt(m_pos, head, 8)) return 0;
  const uint32_t tag = GetLE32(head), len = GetLE32(head + 4);
  // A negative size counts as no room, and a larger buffer does not raise the limit for one chunk.
  const int room = std::clamp(bufferSize, 0, avi::kMaxChunkBytes);
  if (!buffer || len > uint32_t(room)) {
    // Step over the refused chunk, so that the next call reads the one
    // after it instead of refusing the same chunk again.
    const uint64_t next = m_pos + uint64_t(len) + (m_padded && (len & 1) ? 1 : 0);
    // Capped at the end of the data, so after a damaged length the next call reports the end.
    SeekTo(std::min(next, m_dataEnd));
    return -3;
  }
  const size_t got = std::fread(buffer, 1, len, m_fp);
  m_pos += got;
  if (got != len) return 0;
  if (m_padded && (len & 1)) SeekTo(m_pos + 1);
  int video = 0, key = 0;
  if (tag == avi::kVideoChunk) {
    video = 1;
    key = IsMpeg4()  ? IsKeyFrameMpeg4(buffer, int(len))
          : IsH265() ? IsKeyFrameH265(buffer, int(len))
                     : IsKeyFrame(buffer, int(len));
  } else if (tag == avi::kAudioChunk) {
    key = 1;
  } else {
    // The unknown chunk has been consumed, so the next call goes on behind it.
    return 0;
  }
  if (isVideo) *isVideo = video;
  if (isKey) *isKey = key;
  return int(len);
}

// Measures from the first chunk to the start of the last one: with these at 1000 and 5000,
// position 2999 gives 0.5. Once the last chunk is read the value can pass 1. A file with a single
// chunk gives 0, which also avoids dividing by zero.
double CReadAviFile::GetProgress() const {
  if (!m_fp || m_lastPos <= m_firstPos) return 0;
  const double p = (double(m_pos) + 1 - double(m_firstPos)) / (double(m_lastPos) - double(m_firstPos));
  return p > 0 ? p : 0;
}

namespace {

// Position of the first NAL unit of an access unit that is not an access
// unit delimiter or SEI (which cameras and our own pull client put in front
// of the slices), or -1 when there is none. Bounded by len.
long FirstPictureNal(const unsigned char* d, size_t len, bool h265) {
  size_t i = 0;
  while (i < len) {
    const size_t sc = StartCodeLen(d, len, i);
    if (sc == 0 || i + sc >= len) return -1;
    // The type is the low five bits in H.264, 0x65 giving 5, but the six bits above the lowest in
    // H.265, 0x26 giving 19.
    const int t = h265 ? (d[i + sc] >> 1) & 0x3F : d[i + sc] & 0x1F;
    const bool skip = h265 ? (t == 35 || t == 39 || t == 40) : (t == 9 || t == 6);
    // Returns the place of the start code, not of the NAL behind it, so callers measure the start
    // code again.
    if (!skip) return long(i);
    size_t j = i + sc + 1;
    while (j < len && StartCodeLen(d, len, j) == 0) ++j;
    i = j;
  }
  return -1;
}

}  // namespace

bool CReadAviFile::IsKeyFrame(const unsigned char* d, int len) {
  if (!d || len < 7 || d[0] != 0 || d[1] != 0 || d[2] != 0 || d[3] != 1) return false;
  const long at = FirstPictureNal(d, size_t(len), false);
  if (at < 0) return false;
  const size_t sc = StartCodeLen(d, size_t(len), size_t(at));
  // The slice-header patterns need the byte after the NAL header.
  if (size_t(at) + sc + 2 > size_t(len)) return false;
  const unsigned char* n = d + at + sc;
  const int t = n[0] & 0x1F;
  if (t == 5 || t == 7 || t == 8) return true;
  // A slice that is not IDR still counts when the byte after the NAL header fits one of three
  // patterns; 0xB8 meets the first and 0x88 the second.
  if (t == 1) return (n[1] & 0xB0) == 0xB0 || n[1] == 0x88 || (n[1] & 0x4C) == 0x4C;
  return false;
}

// H.265 NAL types: 16..23 are random-access pictures, 32..34 the parameter
// sets that precede them.
bool CReadAviFile::IsKeyFrameH265(const unsigned char* d, int len) {
  if (!d || len < 7) return false;
  const long at = FirstPictureNal(d, size_t(len), true);
  if (at < 0) return false;
  const size_t sc = StartCodeLen(d, size_t(len), size_t(at));
  if (size_t(at) + sc >= size_t(len)) return false;
  const int t = (d[size_t(at) + sc] >> 1) & 0x3F;
  return (t >= 16 && t <= 23) || (t >= 32 && t <= 34);
}

bool CReadAviFile::IsKeyFrameMpeg4(const unsigned char* d, int len) {
  if (!d) return false;
  if (len >= 5 && d[3] == 0xB6 && (d[4] & 0xC0) == 0) return true;
  // The second form has 18 bytes of configuration in front, the shorter length that
  // ReadPrivateData knows, so the picture's start code ends at byte 21. The top two bits of the
  // byte behind it are 0 for an intra picture.
  return len >= 23 && d[3] == 0x01 && d[21] == 0xB6 && (d[22] & 0xC0) == 0;
}

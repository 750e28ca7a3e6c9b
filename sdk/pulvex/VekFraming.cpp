/*
 * Decodes a device's parameter block and frame information by copying the bytes into the record
 * and then correcting it in place. A wrong size, marker or time stamp refuses the record, while a
 * bad single value is set to 0. Unused bytes are cleared as well, so equal settings give equal
 * blocks.
 */
#include "sdk/pulvex/VekFraming.h"

#include <cmath>
#include <cstring>

#include "sdk/pulvex/StreamParams.h"

namespace kavo {

namespace {

constexpr int32_t kMaxSide = 16384;

// An outlying value becomes 0 instead of the nearest bound: a frame rate of 200 turns into 0, not
// 120.
int32_t Within(int32_t v, int32_t lo, int32_t hi) { return v < lo || v > hi ? 0 : v; }

template <size_t N>
void Terminate(char (&text)[N]) {
  // The last byte is set first, so that strlen cannot run past the array.
  text[N - 1] = '\0';
  // Bytes after the first NUL would make two equal blocks compare unequal.
  size_t len = strlen(text);
  memset(text + len, 0, N - len);
}

}  // namespace

bool DecodeLiveParam(const std::string& bytes, _MEDIA_PARAM& out) {
  if (bytes.size() != sizeof(_MEDIA_PARAM)) return false;
  memcpy(&out, bytes.data(), sizeof out);
  Terminate(out.szName);
  if (strcmp(out.szName, kMediaParamName) != 0) return false;
  _VIDEO_PARAM& v = out.video;
  Terminate(v.szCodec);
  memset(v.reserved, 0, sizeof v.reserved);
  v.nReserved = 0;
  v.nWidth = Within(v.nWidth, 0, kMaxSide);
  v.nHeight = Within(v.nHeight, 0, kMaxSide);
  v.nFrameRate = Within(v.nFrameRate, 0, 120);
  v.nBitRate = Within(v.nBitRate, 0, 1 << 30);
  // The length must be settled before the next line uses it as an offset and a size; 300 becomes 0
  // and the whole field is cleared.
  if (v.nPrivLen < 0 || v.nPrivLen > static_cast<int32_t>(sizeof v.priv)) v.nPrivLen = 0;
  memset(v.priv + v.nPrivLen, 0, sizeof v.priv - v.nPrivLen);
  const AVCodecID vc = CodecFromText(v.szCodec);
  const bool videoCodec = vc == AV_CODEC_ID_H264 || vc == AV_CODEC_ID_HEVC || vc == AV_CODEC_ID_MPEG4 ||
                          vc == AV_CODEC_ID_MJPEG;
  if (!out.bHaveVideo || !videoCodec) {
    memset(&v, 0, sizeof v);
    out.bHaveVideo = 0;
  } else {
    out.bHaveVideo = 1;
  }
  _AUDIO_PARAM& a = out.audio;
  Terminate(a.szCodec);
  memset(a.reserved, 0, sizeof a.reserved);
  a.nSampleRate = Within(a.nSampleRate, 0, 192000);
  a.nBitsPerSample = Within(a.nBitsPerSample, 0, 32);
  a.nChannels = Within(a.nChannels, 0, 8);
  a.nCodedBits = Within(a.nCodedBits, 0, 32);
  a.nBitRate = Within(a.nBitRate, 0, 1 << 24);
  const AVCodecID ac = CodecFromText(a.szCodec);
  const bool audioCodec = ac == AV_CODEC_ID_PCM_MULAW || ac == AV_CODEC_ID_PCM_ALAW || ac == AV_CODEC_ID_AAC;
  // Within has already turned a rate or channel count out of range into 0, so such a value drops
  // the audio half here. Video may still carry the block.
  if (!out.bHaveAudio || !audioCodec || a.nSampleRate == 0 || a.nChannels == 0) {
    memset(&a, 0, sizeof a);
    out.bHaveAudio = 0;
  } else {
    out.bHaveAudio = 1;
  }
  return out.bHaveVideo || out.bHaveAudio;
}

bool DecodeLiveFrameInfo(const std::string& bytes, _FRAME_INFO& out) {
  if (bytes.size() != sizeof(_FRAME_INFO)) return false;
  memcpy(&out, bytes.data(), sizeof out);
  if (!std::isfinite(out.dTimestamp) || std::fabs(out.dTimestamp) > 1e15) return false;
  out.nFlag = out.nFlag == 1 ? 1 : 0;
  if (out.nPtsOffset < 0 || out.nPtsOffset > 5000) out.nPtsOffset = 0;
  return true;
}

}  // namespace kavo

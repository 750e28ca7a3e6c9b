#pragma once
// The parameter and frame records that the stream components hand to each
// other unchanged: pull client, player, AVI recorder, MP4 writer and the AVI
// reader. Blocks are compared bytewise, so every one is zero-filled first.
// This is their one declaration; the pull client's records include it.
#include <cstddef>
#include <cstdint>

struct _VIDEO_PARAM {
  char szCodec[32];    // 0: "H264", "H265", "MPEG4", "MJPEG"; empty = no video parameters
  char reserved[224];  // 32
  int32_t nWidth;      // 256
  int32_t nHeight;     // 260
  int32_t nReserved;   // 264: 0
  int32_t nFrameRate;  // 268
  int32_t nBitRate;    // 272
  uint8_t priv[256];   // 276: codec configuration (Annex-B parameter sets)
  int32_t nPrivLen;    // 532
};
static_assert(sizeof(_VIDEO_PARAM) == 536);
static_assert(offsetof(_VIDEO_PARAM, nWidth) == 256);
static_assert(offsetof(_VIDEO_PARAM, nHeight) == 260);
static_assert(offsetof(_VIDEO_PARAM, nFrameRate) == 268);
static_assert(offsetof(_VIDEO_PARAM, nBitRate) == 272);
static_assert(offsetof(_VIDEO_PARAM, priv) == 276);
static_assert(offsetof(_VIDEO_PARAM, nPrivLen) == 532);

struct _AUDIO_PARAM {
  char szCodec[32];        // 0: "G711U", "G711A", "AAC"
  char reserved[224];      // 32
  int32_t nSampleRate;     // 256: 0 = no audio
  int32_t nBitsPerSample;  // 260
  int32_t nChannels;       // 264
  int32_t nCodedBits;      // 268
  int32_t nBitRate;        // 272
};
static_assert(sizeof(_AUDIO_PARAM) == 276);
static_assert(offsetof(_AUDIO_PARAM, nSampleRate) == 256);
static_assert(offsetof(_AUDIO_PARAM, nBitsPerSample) == 260);
static_assert(offsetof(_AUDIO_PARAM, nChannels) == 264);
static_assert(offsetof(_AUDIO_PARAM, nCodedBits) == 268);
static_assert(offsetof(_AUDIO_PARAM, nBitRate) == 272);

struct _FRAME_INFO {
  int32_t nFlag;       // 0: 1 for a key frame
  int32_t nPtsOffset;  // 4: ms the picture is shown after dTimestamp (B-frames)
  double dTimestamp;   // 8: ms since the stream started, in decode order
};
static_assert(sizeof(_FRAME_INFO) == 16);
static_assert(offsetof(_FRAME_INFO, dTimestamp) == 8);

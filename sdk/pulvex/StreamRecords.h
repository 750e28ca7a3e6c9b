#pragma once
// The parameter and frame records that travel between the pull client, the
// players, the recorders and the relay. They are compared bytewise and handed
// on unchanged, so every one is zero-filled before it is written.
#include <cstddef>
#include <cstdint>

#include "sys/WinTypes.h"

#pragma pack(push, 4)
struct _VIDEO_PARAM {
  char szCodec[32];       // our codec text: "H264", "H265", "MPEG4", "MJPEG"; empty = none
  BYTE reserved[224];     // not read by the program
  int32_t nWidth;
  int32_t nHeight;
  int32_t nReserved;      // always 0
  int32_t nFrameRate;     // 0 = unknown
  int32_t nBitRate;
  BYTE priv[256];         // Annex-B parameter sets (SPS/PPS, VPS for H.265)
  int32_t nPrivLen;       // 0 when they did not fit: the stream carries them in-band
};

struct _AUDIO_PARAM {
  char szCodec[32];       // "G711U", "G711A", "AAC"
  BYTE reserved[224];
  int32_t nSampleRate;    // 0 = no audio
  int32_t nBitsPerSample;
  int32_t nChannels;
  int32_t nCodedBits;     // bits per coded sample (8 for G.711)
  int32_t nBitRate;
};

struct _MEDIA_PARAM {
  char szName[32];        // the parameter block marker, kMediaParamName
  int16_t bHaveVideo;
  int16_t bHaveAudio;
  _VIDEO_PARAM video;
  _AUDIO_PARAM audio;
};

struct _FRAME_INFO {
  int32_t nFlag;          // key flag: 1 = key frame, 0 otherwise
  int32_t nUnused;
  double dTimestamp;      // milliseconds since the stream started
};
#pragma pack(pop)

static_assert(sizeof(_VIDEO_PARAM) == 536);
static_assert(offsetof(_VIDEO_PARAM, nWidth) == 256);
static_assert(offsetof(_VIDEO_PARAM, nHeight) == 260);
static_assert(offsetof(_VIDEO_PARAM, nFrameRate) == 268);
static_assert(offsetof(_VIDEO_PARAM, nBitRate) == 272);
static_assert(offsetof(_VIDEO_PARAM, priv) == 276);
static_assert(offsetof(_VIDEO_PARAM, nPrivLen) == 532);
static_assert(sizeof(_AUDIO_PARAM) == 276);
static_assert(offsetof(_AUDIO_PARAM, nSampleRate) == 256);
static_assert(offsetof(_AUDIO_PARAM, nBitsPerSample) == 260);
static_assert(offsetof(_AUDIO_PARAM, nChannels) == 264);
static_assert(offsetof(_AUDIO_PARAM, nCodedBits) == 268);
static_assert(offsetof(_AUDIO_PARAM, nBitRate) == 272);
static_assert(sizeof(_MEDIA_PARAM) == 848);
static_assert(offsetof(_MEDIA_PARAM, bHaveVideo) == 32);
static_assert(offsetof(_MEDIA_PARAM, bHaveAudio) == 34);
static_assert(offsetof(_MEDIA_PARAM, video) == 36);
static_assert(offsetof(_MEDIA_PARAM, audio) == 572);
static_assert(sizeof(_FRAME_INFO) == 16);
static_assert(offsetof(_FRAME_INFO, dTimestamp) == 8);

namespace kavo {

// A stream session accepts parameter blocks only under this name and type.
inline constexpr const char kMediaParamName[] = "BrenloH264";
inline constexpr long kMediaTypeParam = 0x11;
// One reader buffer holds the largest frame; bigger frames are dropped.
inline constexpr long kFrameBufferSize = 0x17D000;  // 1,560,576
inline constexpr long kFrameInfoSize = sizeof(_FRAME_INFO);
// Appended to a url to hold the login of a device without pulling media.
inline constexpr const char kLoginOnlySuffix[] = "\r\nonlylogin=true";

// Player and recorder media types.
inline constexpr long kMediaVideo = 1;
inline constexpr long kMediaAudio = 0;

}  // namespace kavo

#pragma once
// The parameter and frame records that travel between the pull client, the
// players, the recorders and the relay. They are compared bytewise and handed
// on unchanged, so every one is zero-filled before it is written.
#include <cstddef>
#include <cstdint>

#include "sys/WinTypes.h"

// _VIDEO_PARAM, _AUDIO_PARAM and _FRAME_INFO are declared once for every
// component, beside the AVI files that store them.
#include "sdk/media/MediaParam.h"

struct _MEDIA_PARAM {
  char szName[32];  // the parameter block marker, kMediaParamName
  int16_t bHaveVideo;
  int16_t bHaveAudio;
  _VIDEO_PARAM video;
  _AUDIO_PARAM audio;
};

static_assert(sizeof(_MEDIA_PARAM) == 848);
static_assert(offsetof(_MEDIA_PARAM, bHaveVideo) == 32);
static_assert(offsetof(_MEDIA_PARAM, bHaveAudio) == 34);
static_assert(offsetof(_MEDIA_PARAM, video) == 36);
static_assert(offsetof(_MEDIA_PARAM, audio) == 572);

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

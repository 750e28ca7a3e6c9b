#pragma once
// What the pull client takes from a device's live stream connection (the
// device protocol of MirtelProtocol.h: STREAM_OPEN, then MEDIA_PARAM type 5
// and MEDIA_DATA types 5 and 6). Every field is the device's word and is
// checked here before a player, recorder or relay sees it.
#include <string>

#include "sdk/pulvex/StreamRecords.h"

namespace kavo {

// The 848-byte parameter block as the device sent it, made safe to hand on:
// false unless it has the block's size and marker name. Texts end in NUL,
// a codec the player does not know clears its half, the private data length
// stays inside its field and sizes and rates inside sane bounds.
bool DecodeLiveParam(const std::string& bytes, _MEDIA_PARAM& out);

// The 16-byte frame information of a live frame: key flag 1 or 0, the
// presentation offset 0 to 5000 ms, the time stamp a finite number (else
// false). Little-endian, as _FRAME_INFO lays it out.
bool DecodeLiveFrameInfo(const std::string& bytes, _FRAME_INFO& out);

}  // namespace kavo

/*
 * Cuts arbitrary bytes into frames and decodes each one the way the live stream client does.
 * FuzzLiveStream feeds the parser in pieces and drains it after each piece, Decode tries the
 * message types on every frame, and Check stops the run when a result breaks a rule. A parser
 * error ends the input.
 */
#include "tests/media/fuzz/LiveStreamFuzzBody.h"

#include <cstring>
#include <string>

#include "sdk/mirtel/MirtelProtocol.h"
#include "sdk/pulvex/VekFraming.h"

using namespace mirtel;

namespace {

// Traps instead of using assert, so the checks also hold in builds with NDEBUG.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The first type whose Unpack accepts the frame wins, and the later ones are not tried.
void Decode(const Frame& frame) {
  MediaParam param;
  MediaData media;
  Alarm alarm;
  Status status;
  PtzReply ptz;
  StreamResult result;
  Hello hello;
  LoginResult login;
  StreamOpen open;
  TalkData talk;
  if (Unpack(frame, param)) {
    _MEDIA_PARAM block;
    if (kavo::DecodeLiveParam(param.text, block)) {
      // What goes on to the player is always a well-formed block.
      Check(memchr(block.szName, 0, sizeof block.szName) != nullptr);
      Check(memchr(block.video.szCodec, 0, sizeof block.video.szCodec) != nullptr);
      Check(memchr(block.audio.szCodec, 0, sizeof block.audio.szCodec) != nullptr);
      Check(block.video.nPrivLen >= 0 && block.video.nPrivLen <= static_cast<int32_t>(sizeof block.video.priv));
      Check(block.bHaveVideo == 0 || block.bHaveVideo == 1);
    }
  } else if (Unpack(frame, media)) {
    _FRAME_INFO info;
    if (kavo::DecodeLiveFrameInfo(media.info, info)) Check(info.nFlag == 0 || info.nFlag == 1);
  } else if (Unpack(frame, alarm) || Unpack(frame, status) || Unpack(frame, ptz) || Unpack(frame, result) ||
             Unpack(frame, hello) || Unpack(frame, login) || Unpack(frame, open) || Unpack(frame, talk)) {
  }
}

}  // namespace

// Byte 0 chooses how the rest is cut into reads, as a socket would.
void FuzzLiveStream(const uint8_t* data, size_t size) {
  if (size == 0) return;
  // Gives reads of 1 to 9436 bytes: a first byte of 0 feeds single bytes, 2 feeds 75 at a time.
  const size_t chunk = 1 + data[0] * 37;
  FrameParser parser(kControlMagic, kMaxMediaPayload);
  for (size_t at = 1; at < size; at += chunk) {
    const size_t n = std::min(chunk, size - at);
    parser.Feed(reinterpret_cast<const char*>(data + at), n);
    Frame frame;
    FrameParser::Result r;
    // One read may complete several frames, or none.
    while ((r = parser.Next(frame)) == FrameParser::kFrame) {
      Check(frame.payload.size() <= kMaxMediaPayload);
      Decode(frame);
    }
    if (r == FrameParser::kError) return;
  }
}

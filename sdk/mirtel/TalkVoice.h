#pragma once
// The operator's voice towards a device, shared by talk on a live stream and
// by the audio broadcast over the device control: where it comes from and
// how it travels (TALK_DATA frames: 20 ms of 8 kHz G.711 mu-law each, or one
// ADTS-framed AAC access unit each).
#include <functional>
#include <memory>
#include <string>

namespace kavo {

// The voice's encoding, as the device is told it.
enum TalkCodec : long { kTalkG711 = 0, kTalkAac = 1 };
struct TalkFormat {
  long codec = kTalkG711;
  int sampleRate = 8000;
  int channels = 1;
  bool operator==(const TalkFormat& o) const {
    return codec == o.codec && sampleRate == o.sampleRate && channels == o.channels;
  }
};

// Where the operator's voice comes from while talk or a broadcast is on:
// whatever was captured since the last call, encoded in the format it was
// opened with (G.711 mu-law bytes; AAC-LC access units, each behind its
// ADTS header, since such a stream carries no separate configuration).
class ITalkSource {
 public:
  virtual ~ITalkSource() = default;
  virtual std::string Take() = 0;
};
// Opens the voice in a format; null when it cannot (no microphone, a codec
// or format the encoder does not take).
using TalkSourceFactory = std::function<std::unique_ptr<ITalkSource>(const TalkFormat&)>;

}  // namespace kavo

namespace mirtel {

// Keeps the newest second of the voice: the last 8000 bytes of G.711, the
// last whole AAC frames of at most one second (bytes that are no ADTS frame
// are dropped), so a stalled link never talks late.
void KeepLastSecond(std::string& voice, long codec);

// The voice as packed TALK_DATA frames stamped `stampMs`, at most its last
// second: 160 bytes of G.711 per frame, or one AAC frame with its ADTS
// header per frame.
std::string PackTalkVoice(std::string voice, double stampMs, long codec = kavo::kTalkG711);

}  // namespace mirtel

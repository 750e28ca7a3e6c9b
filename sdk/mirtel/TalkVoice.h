#pragma once
// The operator's voice towards a device, shared by talk on a live stream and
// by the audio broadcast over the device control: where it comes from and
// how it travels (TALK_DATA frames of 20 ms of 8 kHz G.711 mu-law).
#include <functional>
#include <memory>
#include <string>

namespace kavo {

// Where the operator's voice comes from while talk or a broadcast is on:
// G.711 mu-law bytes at 8 kHz, whatever was captured since the last call.
class ITalkSource {
 public:
  virtual ~ITalkSource() = default;
  virtual std::string Take() = 0;
};
using TalkSourceFactory = std::function<std::unique_ptr<ITalkSource>()>;

}  // namespace kavo

namespace mirtel {

// The voice as packed TALK_DATA frames stamped `stampMs`; beyond one second
// the oldest voice is dropped, so a stalled link never talks late.
std::string PackTalkVoice(std::string voice, double stampMs);

}  // namespace mirtel

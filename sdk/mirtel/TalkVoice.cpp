#include "sdk/mirtel/TalkVoice.h"

#include "sdk/mirtel/MirtelProtocol.h"

namespace mirtel {

namespace {

constexpr size_t kTalkChunk = 160;        // 20 ms of 8 kHz mu-law
constexpr size_t kMaxTalkBacklog = 8000;  // one second

}  // namespace

std::string PackTalkVoice(std::string voice, double stampMs) {
  if (voice.size() > kMaxTalkBacklog) voice.erase(0, voice.size() - kMaxTalkBacklog);
  std::string frames;
  for (size_t at = 0; at < voice.size(); at += kTalkChunk)
    frames += Pack(TalkData{EncodeFrameInfo(0, stampMs), voice.substr(at, kTalkChunk)}, 0);
  return frames;
}

}  // namespace mirtel

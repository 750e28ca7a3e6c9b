#include "sdk/mirtel/TalkVoice.h"

#include <vector>

#include "sdk/media/AacConfig.h"
#include "sdk/mirtel/MirtelProtocol.h"

namespace mirtel {

namespace {

constexpr size_t kTalkChunk = 160;        // 20 ms of 8 kHz mu-law
constexpr size_t kMaxTalkBacklog = 8000;  // one second
constexpr int kAacFrameSamples = 1024;

struct FrameSpan {
  size_t at, length;
  int sampleRate;
};

// The whole ADTS frames of the voice, in order; a byte that starts no frame
// is skipped, so one damaged frame costs only itself.
std::vector<FrameSpan> AdtsFrames(const std::string& voice) {
  std::vector<FrameSpan> frames;
  const auto* data = reinterpret_cast<const uint8_t*>(voice.data());
  for (size_t at = 0; at < voice.size();) {
    kavo::AdtsFrameHeader header;
    if (kavo::ParseAdtsHeader(data + at, voice.size() - at, header)) {
      frames.push_back({at, header.length, header.sampleRate});
      at += header.length;
    } else {
      ++at;
    }
  }
  return frames;
}

// The newest frames that together last at most one second.
std::vector<FrameSpan> LastSecondOfFrames(const std::string& voice) {
  std::vector<FrameSpan> frames = AdtsFrames(voice);
  double seconds = 0;
  size_t first = frames.size();
  while (first > 0) {
    seconds += double(kAacFrameSamples) / frames[first - 1].sampleRate;
    if (seconds > 1.0) break;
    --first;
  }
  frames.erase(frames.begin(), frames.begin() + first);
  return frames;
}

}  // namespace

void KeepLastSecond(std::string& voice, long codec) {
  if (codec != kavo::kTalkAac) {
    if (voice.size() > kMaxTalkBacklog) voice.erase(0, voice.size() - kMaxTalkBacklog);
    return;
  }
  std::string kept;
  for (const FrameSpan& f : LastSecondOfFrames(voice)) kept.append(voice, f.at, f.length);
  voice.swap(kept);
}

std::string PackTalkVoice(std::string voice, double stampMs, long codec) {
  std::string frames;
  if (codec == kavo::kTalkAac) {
    for (const FrameSpan& f : LastSecondOfFrames(voice))
      frames += Pack(TalkData{EncodeFrameInfo(0, stampMs), voice.substr(f.at, f.length)}, 0);
    return frames;
  }
  KeepLastSecond(voice, codec);
  for (size_t at = 0; at < voice.size(); at += kTalkChunk)
    frames += Pack(TalkData{EncodeFrameInfo(0, stampMs), voice.substr(at, kTalkChunk)}, 0);
  return frames;
}

}  // namespace mirtel

/*
 * Cuts replay frames into type and payload, reads and writes their time stamps, parses the
 * parameter text and works out seek targets. The functions share no state and report unusable
 * input by returning false, so a caller must test the result before it uses the output.
 */
#include "playback/FrontEndPlayback.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/PeerXml.h"

namespace frontend {
namespace {

// Every started group of 3 bytes takes 4 characters: 536 bytes give 716.
size_t Base64Length(size_t bytes) { return (bytes + 2) / 3 * 4; }

std::string Block(const TiXmlElement* e, const char* name, size_t block) {
  const char* v = e->Attribute(name);
  if (!v) return std::string();
  const size_t n = std::strlen(v);
  return n <= Base64Length(block) ? std::string(v, n) : std::string();
}

}  // namespace

bool SplitReplayFrame(const unsigned char* data, long length, ReplayFrameView* out) {
  if (!data || length <= kReplayHeaderSize) return false;
  const uint8_t type = data[14];
  if (type > kNvrAudio) return false;
  out->type = type;
  out->payload = data + kReplayHeaderSize;
  out->length = length - kReplayHeaderSize;
  return true;
}

bool FrameInfoStampMs(const unsigned char* info, long infoLength, int64_t* ms) {
  if (!info || infoLength < kFrameInfoSize) return false;
  double stamp = 0;
  std::memcpy(&stamp, info + 8, sizeof stamp);
  // The range is checked before the cast, since converting NaN or a double too large for the
  // integer is undefined.
  if (!std::isfinite(stamp) || stamp < 0 || stamp >= kMsPerDay) return false;
  *ms = static_cast<int64_t>(stamp);
  return true;
}

void SetFrameInfoStampMs(unsigned char* info, double ms) { std::memcpy(info + 8, &ms, sizeof ms); }

bool ParseMediaParamText(const std::string& text, MediaParamText* out) {
  *out = MediaParamText{};
  TiXmlDocument doc;
  if (!kavo::xml::ParsePeerXml(doc, text)) return false;
  const TiXmlElement* root = doc.RootElement();
  if (!root) return false;
  out->video = Block(root, "VideoParam", kVideoParamBlock);
  out->audio = Block(root, "AudioParam", kAudioParamBlock);
  if (const char* s = root->Attribute("VideoSeconds"))
    out->seconds = static_cast<int>(std::clamp(std::strtol(s, nullptr, 10), 0L, 86400L));
  return true;
}

int NvrSeekSecond(int position, int step) {
  // Position 1234 falls to 1200; with a step of 600 the seek goes to 1800.
  const int base = std::max(0, position) / 600 * 600;
  return std::clamp(base + step, 0, 86399);
}

}  // namespace frontend

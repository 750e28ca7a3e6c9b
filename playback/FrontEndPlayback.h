#pragma once
// What a device streams when it plays its own recordings: the parameter
// text of a playback, and frames of a 20-byte header (byte 14 the frame
// type) and the frame, with a 16-byte frame information whose bytes 8 to 15
// are the time stamp in ms (a double). All of it is the device's and is
// checked before anything is converted or handed to a player.
#include <cstdint>
#include <string>

namespace frontend {

constexpr int kReplayHeaderSize = 20;
constexpr int kFrameInfoSize = 16;
constexpr size_t kVideoParamBlock = 536;
constexpr size_t kAudioParamBlock = 276;
constexpr double kMsPerDay = 86400000.0;

enum ReplayFrameType : uint8_t { kReplayVideo = 0, kReplayAudio = 1, kNvrVideo = 2, kNvrAudio = 3 };

struct ReplayFrameView {
  uint8_t type = 0;
  const unsigned char* payload = nullptr;
  long length = 0;
};
// False (the frame is dropped) for a length of 20 or less, or an unknown type.
bool SplitReplayFrame(const unsigned char* data, long length, ReplayFrameView* out);

// The stamp of a frame information as whole ms of the day; false when it
// is not finite or outside [0, 24 h).
bool FrameInfoStampMs(const unsigned char* info, long infoLength, int64_t* ms);
// Replaces the stamp of a 16-byte frame information.
void SetFrameInfoStampMs(unsigned char* info, double ms);

// <RESPONSE_PARAM VideoParam="…" AudioParam="…" VideoSeconds="n" />.
struct MediaParamText {
  std::string video, audio;  // Base64, each at most its block's Base64 length
  int seconds = 0;           // 0 to 86400
};
// False without a root element. An over-long block is refused (left empty).
bool ParseMediaParamText(const std::string& text, MediaParamText* out);

// The second a recorder seek goes to: the position rounded down to its
// 600-second segment (an unknown -1 counts 0) plus the step, within the day.
int NvrSeekSecond(int position, int step);

}  // namespace frontend

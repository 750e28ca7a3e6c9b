#pragma once
// Playing another client's recordings through the relay platform: the
// parameter blocks a start answer carries, re-packed for the player; the
// frames the relay delivers on its own threads, copied and handed to the
// UI thread in arrival order; and the platform playback each window runs.
//
// Blocks and frames come from the peer: a codec configuration longer than
// its field refuses the block, names are read within their fields, and the
// frames waiting for the UI thread are bounded.
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "recording/RecSearchTypes.h"
#include "sdk/media/MediaParam.h"
#include "sdk/relk/RelkRecords.h"

namespace platformrec {

// The Base64 text of a block as the player takes it: the video block with
// its third int 0 and the codec configuration for its length, the audio
// block with its name and five ints. Empty when the codec name is empty.
// False when the block cannot be taken (a configuration length outside
// 0..256).
bool RepackVideo(const _VIDEO_PARAM& video, QString* base64);
bool RepackAudio(const _AUDIO_PARAM& audio, QString* base64);

// The player's 16-byte frame information: the first int and the time stamp
// in milliseconds (the double at byte 8); the rest zero.
void FrameInfo16(const _RELK_FRAME_INFO* info, unsigned char out[16]);

// One replayed frame, copied off the relay's thread: of a file, or of a
// device's day (key and channel, with the stream's parameters when they are
// announced).
struct ReplayFrame {
  int media = 0;  // 0 video, 1 audio; -1 none (only the parameters of a dropped frame)
  std::vector<unsigned char> data;
  unsigned char info[16] = {};
  bool key = false;
  std::string file;  // by file: the remote file name

  bool byDate = false;
  std::string deviceKey;  // by date: "<MAC>:<IP>" and channel
  int channel = 0;
  bool paramFlag = false;  // the blocks below announce the stream
  _VIDEO_PARAM video{};    // zero when the peer sent none
  _AUDIO_PARAM audio{};
  int totalSeconds = 0;  // the current file's length
  int baseSecond = 0;    // the second of the day it starts at
};

// Takes the replay frames of the relay SDK, by file and by date, while it
// lives, and hands them to `sink` on the thread that made it, in the order
// they came. While more than `maxPending` bytes wait, frames are dropped,
// and video then waits for the next key frame; the parameters a dropped
// by-date frame announced still go through (up to twice the bound), so the
// window is set up by the frames that follow. The destructor stops the
// callbacks and waits for a running one; frames still queued are dropped
// with the object.
class ReplayFeed : public QObject {
 public:
  using Sink = std::function<void(const ReplayFrame&)>;
  explicit ReplayFeed(Sink sink, size_t maxPending = 64u << 20);
  ~ReplayFeed() override;

  uint64_t Dropped() const { return m_dropped.load(); }

  // The callbacks the SDK calls (any thread; user is the feed).
  static int OnReplay(int media, const BYTE* data, int length, const _RELK_FRAME_INFO* info, const char* path,
                      void* user);
  static int OnReplayByDate(const char* key, int channel, int media, const BYTE* data, int length,
                            const _RELK_FRAME_INFO* info, const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio,
                            int paramFlag, int totalSeconds, int baseSecond, void* user);

 private:
  void Take(ReplayFrame frame);
  void Post(ReplayFrame frame);

  Sink m_sink;
  size_t m_maxPending;
  std::atomic<size_t> m_pending{0};
  std::atomic<uint64_t> m_dropped{0};
  bool m_skipToKey = false;  // relay threads only (the SDK calls back under its lock)
};

// The parameters a by-date frame announces differ from those a row holds:
// another codec name or another first, second or third int of either block.
// Such a change restarts the window; any other only moves its range.
bool StreamParamsChanged(const _VIDEO_PARAM& heldVideo, const _AUDIO_PARAM& heldAudio, const _VIDEO_PARAM& video,
                         const _AUDIO_PARAM& audio);

// What a play-bar command of a window asks of a platform playback.
struct PlatformRequest {
  enum Kind { kNone, kControl, kSpeed, kSeek } kind = kNone;
  int value = 0;  // control code, speed code or second
};
// The player's command (and its value) as a platform request: continue,
// pause, stop, previous and next as control codes; fast value 0 and 1 as the
// flag-only pause and continue; fast factors 2..32 as speed codes 2..6, slow
// divisors as 7..11, another value as 1, normal speed as 0; seek as seconds.
PlatformRequest RequestOfCommand(int command, int value);

// The platform playback by file of each window.
struct VssReplayWindow {
  std::string file;  // remote file name, empty none
  intptr_t login = -1;
  char identity[48] = {};  // the start answer's first 48 bytes

  // The key (its first 40 bytes) and the words at bytes 40 and 44 the
  // platform wants back with every request about this playback.
  std::string Key() const { return std::string(identity, strnlen(identity, 40)); }
  int Word(size_t offset) const {
    int32_t word;
    std::memcpy(&word, identity + offset, sizeof word);
    return word;
  }
};

}  // namespace platformrec

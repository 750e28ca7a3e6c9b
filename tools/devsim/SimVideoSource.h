#pragma once
// The pictures a simulated device streams live: a moving test pattern
// encoded once by FFmpeg (libx264 or libx265, one key frame a second), then
// looped, with the parameter block that describes it. Shared by every
// stream of a process: encoding is done once per codec and size.
#include <memory>
#include <string>
#include <vector>

#include "sdk/pulvex/StreamRecords.h"

struct SimEncodedFrame {
  std::string data;  // Annex-B, parameter sets in front of every key frame
  bool key = false;
};

struct SimVideoClip {
  std::string codec;  // "H264" or "H265"
  int width = 0, height = 0, fps = 25;
  std::vector<SimEncodedFrame> frames;  // empty when the encoder is missing
  std::string paramSets;                // Annex-B VPS/SPS/PPS of the clip
};

// codec: "H264" or "H265". The clip is made at first use and kept.
std::shared_ptr<const SimVideoClip> SimClip(const std::string& codec, int width, int height);

// The 848-byte parameter block of a live stream of the clip with G.711
// mu-law audio (8 kHz mono) when withAudio.
_MEDIA_PARAM SimLiveParam(const SimVideoClip& clip, bool withAudio);

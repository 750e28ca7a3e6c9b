/*
 * Test recordings come from two independent writers: an ffmpeg command run through rectest::Run,
 * and CWriteAviFile fed with frames encoded beforehand. A failure comes back as an empty path or
 * false, so callers check the result before opening the file. The ffprobe duration gives tests a
 * length to compare that the player did not compute.
 */
#include "RewoMedia.h"

#include <cstdlib>

#include "sdk/avi/CWriteAviFile.h"
#include "tests/recording-files/MediaSamples.h"

namespace rewotest {

std::string MakeFfmpegFile(const std::string& path, const std::string& codec, int seconds, const std::string& audio) {
  std::string cmd = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=320x240:rate=25:duration=" +
                    std::to_string(seconds);
  // Both inputs must precede the codec options, because ffmpeg applies options to the next file
  // named.
  if (!audio.empty()) cmd += " -f lavfi -i sine=frequency=440:sample_rate=8000:duration=" + std::to_string(seconds);
  if (codec == "h265") cmd += " -c:v libx265 -preset ultrafast -x265-params log-level=none:bframes=2:keyint=25";
  else cmd += " -c:v libx264 -preset ultrafast -bf 2 -g 25";
  cmd += " -pix_fmt yuv420p";
  // The size test keeps size() - 4 from wrapping on short names.
  if (codec == "h265" && path.size() > 4 && path.substr(path.size() - 4) == ".mp4") cmd += " -tag:v hvc1";
  if (audio == "aac") cmd += " -c:a aac -b:a 32k";
  if (audio == "g711") cmd += " -c:a pcm_mulaw";
  cmd += " '" + path + "' 2>&1";
  int status = 0;
  rectest::Run(cmd, &status);
  return status == 0 ? path : std::string();
}

bool MakeRecorderAvi(const std::string& path, const std::string& encoder, int seconds, bool audio) {
  const rectest::EncodedStream v = rectest::EncodeVideo(encoder, 320, 240, 25, seconds * 25, 25);
  const rectest::EncodedStream a = rectest::EncodeG711(seconds * 1000);
  const AVI_VIDEO_DESC vd = rectest::VideoDesc(encoder == "libx265" ? "H265" : "H264", 320, 240, 25, 400000);
  const AVI_AUDIO_DESC ad = rectest::AudioDesc("G711");
  CWriteAviFile w;
  if (w.SetFileName(path) != 0) return false;
  w.SetMediaParam(audio ? 1 : 0, &ad, &vd);
  if (w.Start() != 1) return false;
  size_t vi = 0, ai = 0;
  while (vi < v.frames.size() || (audio && ai < a.frames.size())) {
    // Merges by time stamp: on a tie video goes first, and once one list runs out the other is
    // drained.
    const bool takeVideo = !audio || ai >= a.frames.size() ||
                           (vi < v.frames.size() && v.frames[vi].ptsMs <= a.frames[ai].ptsMs);
    if (takeVideo) {
      const auto& f = v.frames[vi++];
      w.WriteVideoFrameAt(f.key, f.data.data(), int(f.data.size()), f.ptsMs);
    } else {
      const auto& f = a.frames[ai++];
      w.WriteAudioFrame(f.data.data(), int(f.data.size()));
    }
  }
  return w.Stop() == 1;
}

long ProbeDurationMs(const std::string& path) {
  int status = 0;
  const std::string out = rectest::Run(
      "ffprobe -v error -select_streams v:0 -show_entries stream=duration -of default=nw=1:nk=1 '" + path + "'",
      &status);
  // ffprobe prints N/A for an unknown duration.
  if (status != 0 || out.empty() || out[0] == 'N') return -1;
  // Adding 0.5 rounds instead of truncating: 3959.9999 gives 3960.
  return static_cast<long>(std::atof(out.c_str()) * 1000 + 0.5);
}

}  // namespace rewotest

#pragma once
// Real encoded media for the record-file tests: frames from FFmpeg's own
// encoders, a private folder per test, and ffprobe/ffmpeg run as outside
// checkers of the files we write.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sdk/avi/AviTypes.h"

namespace rectest {

struct EncodedFrame {
  std::vector<uint8_t> data;
  bool key = false;
  int64_t ptsMs = 0;
};

struct EncodedStream {
  std::vector<uint8_t> extradata;  // Annex-B parameter sets when asked for a global header
  std::vector<EncodedFrame> frames;
  int width = 0, height = 0, fps = 0;
};

// encoder: "libx264", "libx265" or "mpeg4"; one key frame every gop frames.
// x265Extra: more x265 parameters ("name=value:…"), which win over ours.
EncodedStream EncodeVideo(const std::string& encoder, int width, int height, int fps, int count, int gop,
                          bool globalHeader = false, const std::string& x265Extra = "");
// G.711 (mu-law unless alaw) of a tone at 8 kHz mono, frameMs per frame.
EncodedStream EncodeG711(int totalMs, int frameMs = 40, bool alaw = false);

// AAC-LC frames (raw, without ADTS headers) of a tone.
EncodedStream EncodeAac(int totalMs, int sampleRate = 16000, int channels = 1);

// A folder of its own, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// Runs a command, returns its standard output; exit code in *status.
std::string Run(const std::string& command, int* status = nullptr);
// ffprobe of one stream ("v:0", "a:0"): codec_name, codec_tag_string,
// nb_read_frames, width, height and the container's duration.
std::map<std::string, std::string> Probe(const std::string& file, const std::string& stream = "v:0");
// The length GStreamer's discoverer reads from a file, in seconds; -1 when
// it cannot read the file.
double DiscoveredSeconds(const std::string& file);
// Where a record file is not what its header claims, as the players read
// it: the pictures the header counts against those ffprobe reads, the
// sound's length against the picture's, ffprobe's length against the
// frames and against GStreamer's discoverer's. Empty when all agree.
std::string HeaderDisagreements(const std::string& file);
// Whether the first chunk of the file (by its place in the file) is a
// key frame of the video stream.
bool FirstChunkIsKeyFrame(const std::string& file);

// Stream descriptions for the AVI writer.
AVI_VIDEO_DESC VideoDesc(const char* codec, int width = 352, int height = 288, int fps = 25, int bitrate = 512000,
                         const std::vector<uint8_t>& priv = {});
AVI_AUDIO_DESC AudioDesc(const char* codec = "G711", int rate = 8000, int bits = 16, int channels = 1);

// A recording as the recorder writes it, through our own AVI writer: 320x240
// video of `encoder` with a key frame every second and, when asked, one
// G.711 chunk per frame. False when it could not be written.
bool WriteAviRecording(const std::string& path, const std::string& encoder, bool audio, int fps, int seconds);

std::vector<uint8_t> ReadAll(const std::string& file);
void WriteAll(const std::string& file, const std::vector<uint8_t>& bytes);
uint32_t LE32(const std::vector<uint8_t>& b, size_t at);

}  // namespace rectest

#pragma once
// Record files for the playback tests: files made by ffmpeg from its test
// source (with B-frames) and files written by our own AVI recorder.
#include <string>

namespace rewotest {

// ffmpeg's test pattern at 320x240, 25 fps, `seconds` long. codec "h264" or
// "h265" (both with B-frames); container by the file name (.mp4, .avi);
// audio "aac", "g711" or "" for none. Empty when ffmpeg failed.
std::string MakeFfmpegFile(const std::string& path, const std::string& codec, int seconds,
                           const std::string& audio = "");

// A file of our AVI recorder: encoder "libx264" or "libx265", 25 fps,
// stamped frames, G.711 audio when asked. False when it was not written.
bool MakeRecorderAvi(const std::string& path, const std::string& encoder, int seconds, bool audio);

// ffprobe's duration of the file in ms, -1 when it gives none.
long ProbeDurationMs(const std::string& path);

}  // namespace rewotest

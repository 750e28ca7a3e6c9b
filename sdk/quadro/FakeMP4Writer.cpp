/*
 * Stands in for the MP4 writer by recording each interface call as a line of text, in order,
 * without touching any file. Results come from preset members or are 0, and Calls returns the log
 * for comparison.
 */
#include "sdk/quadro/FakeMP4Writer.h"

#include <cstring>

namespace {

// Reads at most 32 characters, so a codec field filled to the end without a terminator is still
// handled.
std::string Name(const char* codec) { return codec ? std::string(codec, strnlen(codec, 32)) : "null"; }

}  // namespace

void FakeMP4Writer::Note(std::string call) {
  std::lock_guard<std::mutex> g(m_lock);
  m_calls.push_back(std::move(call));
}

long FakeMP4Writer::OpenWrite(const char* path, const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio) {
  Note(std::string("OpenWrite(") + (path ? path : "") + "," + (video ? Name(video->szCodec) : "null") + "," +
       (audio ? Name(audio->szCodec) : "null") + ")");
  return m_openResult;
}

// The frame's bytes are ignored; 500 bytes of video at 40 with flag 1 and no offset read
// "WriteOneFrame(1,500,40,1)".
long FakeMP4Writer::WriteOneFrame(int video, const unsigned char*, long len, int64_t ts, long flag, int ptsOffsetMs) {
  // A presentation offset shows only where there is one ("…,1,+80)").
  Note("WriteOneFrame(" + std::to_string(video) + "," + std::to_string(len) + "," + std::to_string(ts) + "," +
       std::to_string(flag) + (ptsOffsetMs ? ",+" + std::to_string(ptsOffsetMs) : std::string()) + ")");
  return 0;
}

long FakeMP4Writer::CloseFile() {
  Note("CloseFile()");
  return 0;
}

long FakeMP4Writer::OpenRead(const char* path, _VIDEO_PARAM* video, _AUDIO_PARAM* audio) {
  Note(std::string("OpenRead(") + (path ? path : "") + ")");
  if (video) std::memset(video, 0, sizeof *video);
  if (audio) std::memset(audio, 0, sizeof *audio);
  return 0;
}

long FakeMP4Writer::GetAllTime(int* seconds) {
  Note("GetAllTime()");
  if (seconds) *seconds = m_allTime;
  return 0;
}

std::vector<std::string> FakeMP4Writer::Calls() const {
  std::lock_guard<std::mutex> g(m_lock);
  // Returned as a copy made under the lock, so later calls do not change it.
  return m_calls;
}

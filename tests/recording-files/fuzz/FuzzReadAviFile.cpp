// libFuzzer entry for the AVI reader: the input is the whole file. It is
// handed over through an anonymous memory file, opened by its /proc path.
// Built as a fuzzer with clang; the seed test drives the same entry with g++.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "sdk/avi/CReadAviFile.h"
#include "sdk/rewo/CRewoFileSource.h"
#include "tests/recording-files/fuzz/MemoryFile.h"

namespace {

// Every operation a player, the clip cutter and the replay threads use.
void Exercise(CReadAviFile& r) {
  _VIDEO_PARAM vp;
  _AUDIO_PARAM ap;
  unsigned char type;
  AVI_VIDEO_DESC vd;
  AVI_AUDIO_DESC ad;
  r.GetMediaParam(&type, &vp, &ap);
  r.GetVideoHeader(&vd);
  r.GetAudioHeader(&ad);
  static std::vector<unsigned char> buf(avi::kMaxChunkBytes);
  int video = 0, key = 0;
  for (int i = 0; i < 64 && r.ReadFrame(buf.data(), &video, &key) > 0; ++i) r.GetProgress();
  const int seconds = r.GetTotalSeconds();
  for (int s : {0, 1, seconds / 2, seconds - 1, seconds, -1}) {
    if (r.SeekToSecond(s) == 0) r.ReadFrame(buf.data(), &video, &key);
    r.GetCurSecond();
    r.SeekNextKeyFrame();
    r.ReadFrame(buf.data(), &video, &key, 1000);
  }
}

// The playback player's reader takes the same files: every frame it hands
// out is bounded, and seeks anywhere (before, inside, past the end) end.
void ExercisePlayback(const std::string& path) {
  static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);  // FFmpeg's own complaints
  (void)quiet;
  kavo::CRewoFileSource source;
  if (!source.Open(path)) return;
  kavo::CRewoFileSource::Frame frame;
  for (int i = 0; i < 64 && source.Read(frame) == kavo::CRewoFileSource::kFrame; ++i) {
    if (frame.data.size() > size_t(kavo::CRewoFileSource::kMaxFrameBytes)) __builtin_trap();
  }
  const int64_t length = source.LengthMs();
  for (int64_t ms : {int64_t(0), length / 2, length, length + 1000, int64_t(-5)}) {
    source.SeekMs(ms);
    source.Read(frame);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = fuzzfile::MemoryFileOf(data, size);
  if (fd < 0) return 0;
  CReadAviFile r;
  if (r.Open(fuzzfile::PathOf(fd)) == 1) Exercise(r);
  r.Close();
  ExercisePlayback(fuzzfile::PathOf(fd));
  close(fd);
  return 0;
}

#pragma once
// An MP4 writer that writes nothing and remembers every call as a line of
// text ("WriteOneFrame(1,1234,40,1)"), for tests of the stream session.
#include <mutex>
#include <string>
#include <vector>

#include "sdk/quadro/IMP4Writer.h"

class FakeMP4Writer : public IMP4Writer {
 public:
  long OpenWrite(const char* path, const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio) override;
  long WriteOneFrame(int video, const unsigned char* data, long len, int64_t ts, long flag, int ptsOffsetMs) override;
  long CloseFile() override;
  long OpenRead(const char* path, _VIDEO_PARAM* video, _AUDIO_PARAM* audio) override;
  long GetAllTime(int* seconds) override;

  std::vector<std::string> Calls() const;
  void SetOpenResult(long result) { m_openResult = result; }
  void SetAllTime(int seconds) { m_allTime = seconds; }

 private:
  void Note(std::string call);
  mutable std::mutex m_lock;
  std::vector<std::string> m_calls;
  long m_openResult = 1;
  int m_allTime = 0;
};

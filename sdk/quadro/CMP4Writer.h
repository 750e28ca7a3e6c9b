#pragma once
// MP4 record files on FFmpeg's mp4 muxer, one file at a time (the file
// itself is a CMp4FileMuxer, which muxes on its own thread). Closing a file
// never waits for the disk: the file finishes in the background while the
// next one is already open, so a split or a stop on a slow disk holds up
// neither the session's reader thread nor the scheduler. The library also
// reads a file back for its parameters and length.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "sdk/quadro/IMP4Writer.h"

struct AVFormatContext;
class CMp4FileMuxer;

class CMP4Writer : public IMP4Writer {
 public:
  CMP4Writer();
  ~CMP4Writer() override;  // waits for every file to be finished
  CMP4Writer(const CMP4Writer&) = delete;
  CMP4Writer& operator=(const CMP4Writer&) = delete;

  long OpenWrite(const char* path, const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio) override;
  long WriteOneFrame(int video, const unsigned char* data, long len, int64_t ts, long flag, int ptsOffsetMs) override;
  long CloseFile() override;
  long OpenRead(const char* path, _VIDEO_PARAM* video, _AUDIO_PARAM* audio) override;
  long GetAllTime(int* seconds) override;
  // Waits until every frame given so far has been muxed and every closed
  // file is finished on disk (tests, tools).
  void WaitWritten();
  // Holds the files' writer threads still, as a stalled disk would (tests).
  void HoldWriters(bool on);
  // The millisecond clock frames are taken in on, for the files opened next (tests).
  void SetTickSource(std::function<int64_t()> ticks) { m_ticks = std::move(ticks); }

 private:
  void RetireFile();
  void CloseRead();

  std::mutex m_lock;
  std::function<int64_t()> m_ticks;                       // empty: the steady clock
  std::unique_ptr<CMp4FileMuxer> m_file;                  // the open file
  std::vector<std::unique_ptr<CMp4FileMuxer>> m_closing;  // finishing in the background
  AVFormatContext* m_in = nullptr;                        // the file opened for reading
  bool m_hold = false;
};

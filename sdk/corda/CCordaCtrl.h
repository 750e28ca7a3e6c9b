#pragma once
// The AVI recorder on the program's own AVI writer, so that its files have
// exactly the record-file layout the reader, the search and the clip cutter
// accept. Called from the reader threads, the scheduler and the UI thread:
// one mutex serialises the calls. Each recording writes on a thread of its
// own from a bounded queue, so the callers never wait for the disk: a
// stopped recording finishes its file in the background.
//
// A file ends when its length is reached (at the next key frame), when the
// stream pauses for more than kGapMs (an outage or a reconnect) or its own
// time jumps by as much; the next file begins at the next key frame and is
// named by the wall-clock time of that frame. Sound and picture start
// together: a file's sound begins with its first key frame.
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/CFrameWriterQueue.h"
#include "sdk/avi/CWriteAviFile.h"
#include "sdk/corda/CPreRecordBuffer.h"
#include "sdk/corda/ICordaCtrl.h"

class CCordaCtrl : public ICordaCtrl {
 public:
  using TickClock = std::function<int64_t()>;  // milliseconds, monotonic
  using WallClock = std::function<time_t()>;   // names the files
  static constexpr int64_t kGapMs = 2000;

  CCordaCtrl();
  CCordaCtrl(TickClock ticks, WallClock wall);
  ~CCordaCtrl() override;

  long BeginStream(long streamId) override;
  long EndStream(long streamId) override;
  long SetVideoParam(long streamId, const _VIDEO_PARAM* param) override;
  long SetAudioParam(long streamId, const _AUDIO_PARAM* param) override;
  long SetPreRecord(long streamId, const char* unused, long seconds, long reserved1, long reserved2) override;
  long StartRecord(long streamId, const char* folder, long preSeconds, long durationSeconds, long fileSeconds,
                   long stream) override;
  long InputVideoData(long streamId, const unsigned char* data, long len, const _FRAME_INFO* info,
                      long infoLen) override;
  long InputAudioData(long streamId, const unsigned char* data, long len, const _FRAME_INFO* info,
                      long infoLen) override;
  long StopRecord(long fileId) override;
  void Advise(_ICordaCtrlEvents* sink) override;
  void Unadvise(_ICordaCtrlEvents* sink) override;

  // Files split before this size (tests use small ones).
  void SetMaxFileBytes(uint64_t bytes);
  // Path of the file a recording is writing now; empty when none. Waits
  // for the recording's queue to be written first.
  std::string CurrentFile(long fileId) const;
  // Waits until every frame given so far has been written and every
  // stopped recording has finished its file (tests, tools).
  void WaitWritten();
  // Frames a recording dropped because its queue was full.
  uint64_t DroppedFrames(long fileId) const;
  // Holds every recording's writer still, as a stalled disk would (tests).
  void HoldWriters(bool on);

 private:
  struct Stream;
  struct Recording;
  struct Event {
    int kind;  // 0 begin, 1 end, 2 error
    long a, b;
  };

  template <typename Fn>
  long Locked(Fn fn);
  long Input(long streamId, bool video, const unsigned char* data, long len, const _FRAME_INFO* info, long infoLen);
  void Feed(Recording& rec, const BufferedFrame& frame);
  void Write(Recording& rec, const BufferedFrame& frame);
  bool EndsFile(const Recording& rec, const BufferedFrame& f) const;
  bool OpenFile(Recording& rec, time_t startWall, int64_t startTick);
  void CloseFile(Recording& rec);
  void Retire(std::vector<std::shared_ptr<Recording>> recordings);
  void WaitRetired();
  std::string MakeFileName(const Recording& rec, time_t startWall) const;
  void Fire(std::vector<Event>& events);
  std::shared_ptr<Recording> Find(long fileId) const;

  mutable std::mutex m_lock;
  std::mutex m_naming;  // picking a file name and making the file
  TickClock m_ticks;
  WallClock m_wall;
  uint64_t m_maxFileBytes;
  std::map<long, std::unique_ptr<Stream>> m_streams;
  std::map<long, std::shared_ptr<Recording>> m_recordings;
  std::vector<std::shared_ptr<Recording>> m_retiring;  // finishing their files
  bool m_holdWriters = false;
  long m_lastFileId = 0;
  std::vector<_ICordaCtrlEvents*> m_sinks;
  std::vector<Event> m_pending;  // raised once the lock is released
};

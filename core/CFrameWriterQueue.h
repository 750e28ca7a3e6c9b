#pragma once
// A writer thread of its own for one recording: frames are queued by the
// thread that receives them and written by this one, so a slow disk never
// holds up the stream's reader or the callers of the recorder. The queue is
// bounded; once it is full the recording drops frames up to the next video
// key frame (a file can only go on from one) and says so in the log.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <ctime>
#include <vector>

// One frame as a recording keeps it: copied out of the stream, with when it
// arrived and its own time.
struct BufferedFrame {
  bool video = true;
  bool key = false;
  int64_t tickMs = 0;  // when it arrived
  time_t wall = 0;     // the same moment on the wall clock (names files)
  bool stamped = false;
  int64_t stampMs = 0;      // the stream's own time of the frame, when it has one
  int32_t ptsOffsetMs = 0;  // shown this much after stampMs (B-frames)
  std::vector<uint8_t> data;
};

class CFrameWriterQueue {
 public:
  using Handler = std::function<void(const BufferedFrame&)>;
  static constexpr size_t kDefaultMaxBytes = 32u << 20;
  static constexpr size_t kDefaultMaxFrames = 2048;

  // name: how the log calls the recording ("Corda: recording 3").
  CFrameWriterQueue(Handler handler, std::string name, size_t maxBytes = kDefaultMaxBytes,
                    size_t maxFrames = kDefaultMaxFrames);
  ~CFrameWriterQueue();
  CFrameWriterQueue(const CFrameWriterQueue&) = delete;
  CFrameWriterQueue& operator=(const CFrameWriterQueue&) = delete;

  // Never blocks. False when the frame was dropped (queue full, or waiting
  // for a key frame after a drop, or finished).
  bool Push(BufferedFrame frame);
  // Waits until every frame queued so far has been handled.
  void Drain();
  // Handles what is queued, then ends the thread. Idempotent.
  void Finish();
  // The same without waiting: takes no more frames, handles what is queued,
  // runs last on the writer thread and ends it. Finished() tells when.
  void FinishInBackground(std::function<void()> last);
  bool Finished() const;
  uint64_t Dropped() const;
  // Holds the writer thread still (tests of a slow disk); false lets it go.
  void Hold(bool on);

 private:
  void Run();

  Handler m_handler;
  std::string m_name;
  size_t m_maxBytes, m_maxFrames;
  mutable std::mutex m_mu;
  std::condition_variable m_wake, m_idle;
  std::deque<BufferedFrame> m_frames;
  size_t m_bytes = 0;
  bool m_busy = false;
  bool m_stop = false;
  bool m_hold = false;
  bool m_dropping = false;
  uint64_t m_dropped = 0;
  uint64_t m_droppedNow = 0;  // in the current episode
  std::function<void()> m_last;
  bool m_finished = false;
  std::thread m_thread;
};

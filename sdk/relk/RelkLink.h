#pragma once
// One TCP link of the relay SDK: a reader thread that cuts the byte stream
// into frames and a writer thread that drains a bounded queue, so a caller
// that sends never waits for the peer. Frames marked droppable (media) are
// dropped while the queue is full; anything else that overflows it ends the
// link, as does a malformed frame.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "sdk/relk/RelkWire.h"

namespace kavo::relk {

class RelkLink {
 public:
  using FrameHandler = std::function<void(RelkFrame&)>;
  using CloseHandler = std::function<void()>;

  explicit RelkLink(int fd);
  ~RelkLink();  // shuts the link and joins its threads (never from them)
  RelkLink(const RelkLink&) = delete;
  RelkLink& operator=(const RelkLink&) = delete;

  // Frames the handshake read ahead are handled first.
  void Start(FrameHandler onFrame, CloseHandler onClose, RelkFrameParser parser = {});
  bool Send(std::string frame, bool droppable = false);
  void Shutdown();  // wakes both threads; the close handler runs once
  void Join();
  bool Closed() const { return m_closed; }
  // Steady milliseconds of the last frame received.
  int64_t LastReceiveMs() const { return m_lastReceive; }
  size_t QueuedBytes() const;

  static constexpr size_t kMaxQueued = 8u << 20;       // control frames beyond this end the link
  static constexpr size_t kMaxQueuedMedia = 4u << 20;  // media beyond this is dropped

 private:
  void ReadLoop(RelkFrameParser parser);
  void WriteLoop();
  void Close();

  int m_fd;
  FrameHandler m_onFrame;
  CloseHandler m_onClose;
  std::thread m_reader, m_writer;
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<std::string> m_queue;
  size_t m_queued = 0;
  std::atomic<bool> m_closed{false};
  std::atomic<bool> m_closeNotified{false};
  std::atomic<int64_t> m_lastReceive{0};
};

int64_t SteadyMs();

}  // namespace kavo::relk

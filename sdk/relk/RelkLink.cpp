/*
 * Moves whole frames over one connected socket with two threads that share the closed flag, the
 * send queue and its byte count. The reader feeds received bytes to the parser and calls the frame
 * handler on its own thread; the writer sends what callers queued. A failure in either thread ends
 * in Close, which shuts the socket down so the other thread wakes too, and which reports the end
 * once. Handlers are stored before the threads start, so neither thread sees them unset.
 */
#include "sdk/relk/RelkLink.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace kavo::relk {

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

RelkLink::RelkLink(int fd) : m_fd(fd) { m_lastReceive = SteadyMs(); }

RelkLink::~RelkLink() {
  Shutdown();
  Join();
  // Closed only after both joins, because the system may give a freed descriptor number to another
  // socket while a thread still uses it.
  if (m_fd >= 0) ::close(m_fd);
}

void RelkLink::Start(FrameHandler onFrame, CloseHandler onClose, RelkFrameParser parser) {
  m_onFrame = std::move(onFrame);
  m_onClose = std::move(onClose);
  m_reader = std::thread([this, p = std::move(parser)]() mutable { ReadLoop(std::move(p)); });
  m_writer = std::thread([this] { WriteLoop(); });
}

bool RelkLink::Send(std::string frame, bool droppable) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_closed) return false;
  // With 4194300 bytes queued, a media frame of 4 bytes still fits; one of 5 is dropped and the
  // link stays up.
  if (droppable && m_queued + frame.size() > kMaxQueuedMedia) return false;
  if (m_queued + frame.size() > kMaxQueued) {
    m_closed = true;  // a peer that takes nothing: the link ends
    ::shutdown(m_fd, SHUT_RDWR);
    m_cv.notify_all();
    return false;
  }
  m_queued += frame.size();
  m_queue.push_back(std::move(frame));
  m_cv.notify_one();
  return true;
}

size_t RelkLink::QueuedBytes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_queued;
}

void RelkLink::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    if (m_fd >= 0) ::shutdown(m_fd, SHUT_RDWR);
  }
  m_cv.notify_all();
}

void RelkLink::Join() {
  // A handler running on one of these threads may get here, and a thread cannot join itself.
  if (m_reader.joinable() && m_reader.get_id() != std::this_thread::get_id()) m_reader.join();
  if (m_writer.joinable() && m_writer.get_id() != std::this_thread::get_id()) m_writer.join();
}

void RelkLink::Close() {
  Shutdown();
  if (!m_closeNotified.exchange(true) && m_onClose) m_onClose();
}

void RelkLink::ReadLoop(RelkFrameParser parser) {
  RelkFrame frame;
  while (!m_closed && parser.Next(frame)) {
    m_onFrame(frame);
  }
  char buffer[65536];
  while (!m_closed) {
    pollfd pfd{m_fd, POLLIN, 0};
    // The 200 ms limit lets the loop look at m_closed again even when the peer is silent.
    int ready = ::poll(&pfd, 1, 200);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    m_lastReceive = SteadyMs();
    if (!parser.Feed(buffer, static_cast<size_t>(n))) break;
    while (!m_closed && parser.Next(frame)) m_onFrame(frame);
    if (parser.Failed()) break;
  }
  Close();
}

void RelkLink::WriteLoop() {
  for (;;) {
    std::string frame;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_cv.wait(lock, [&] { return m_closed || !m_queue.empty(); });
      // Frames still queued at the close are not sent.
      if (m_closed) break;
      frame = std::move(m_queue.front());
      m_queue.pop_front();
      // The frame being sent no longer counts toward the limits.
      m_queued -= frame.size();
    }
    size_t sent = 0;
    while (sent < frame.size()) {
      ssize_t n = ::send(m_fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        Close();
        return;
      }
      sent += static_cast<size_t>(n);
    }
  }
}

}  // namespace kavo::relk

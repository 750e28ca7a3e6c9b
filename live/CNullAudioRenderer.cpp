/*
 * Models a ring buffer by arithmetic alone: bytes written, less the bytes the clock says have been
 * played. AllocBuffer sets the size and byte rate, Write starts the clock and adds to the count,
 * and GetQueuedBytes reports the difference. PlayedLocked expects m_mutex to be held already,
 * since a std::mutex must not be locked twice by one thread.
 */
#include "live/CNullAudioRenderer.h"

#include <algorithm>
#include <chrono>

namespace {

int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

CNullAudioRenderer::CNullAudioRenderer(Clock clock) : m_clock(clock ? std::move(clock) : Clock(SteadyMs)) {}

bool CNullAudioRenderer::AllocBuffer(const AudioWaveFormat& format, int size) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (size <= 0 || format.avgBytesPerSec <= 0) return false;
  m_ringSize = size;
  m_bytesPerSec = format.avgBytesPerSec;
  m_hasBuffer = true;
  m_started = false;
  m_written = 0;
  return true;
}

bool CNullAudioRenderer::HasBuffer() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_hasBuffer;
}

int CNullAudioRenderer::RingSize() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_ringSize;
}

// Bytes the cursor has passed since playback started, never past what was written.
int64_t CNullAudioRenderer::PlayedLocked() const {
  if (!m_started) return 0;
  // A clock that steps back counts as no time passed, not as negative playback.
  const int64_t elapsed = std::max<int64_t>(0, m_clock() - m_startMs);
  // At 16000 bytes a second, 250 ms gives 250 * 16000 / 1000 = 4000 bytes; with only 3000 written
  // the answer is 3000.
  return std::min(m_written, elapsed * m_bytesPerSec / 1000);
}

bool CNullAudioRenderer::Write(const char* /*data*/, int length) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_hasBuffer || length < 0 || length > m_ringSize) return false;
  // A dry ring starts over at this write, as a sink resumes after an underrun.
  if (!m_started || PlayedLocked() >= m_written) {
    m_started = true;
    m_startMs = m_clock();
    m_written = 0;
  }
  // Writing past the cursor's lap would overwrite unplayed sound.
  if (m_written - PlayedLocked() + length > m_ringSize) return false;
  m_written += length;
  return true;
}

void CNullAudioRenderer::SetVolume(int volume) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_hasBuffer) m_volume = volume;
}

int CNullAudioRenderer::Volume() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_volume;
}

int CNullAudioRenderer::GetQueuedBytes() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_hasBuffer) return -1;
  return static_cast<int>(m_written - PlayedLocked());
}

int CNullAudioRenderer::ResetPosition() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_hasBuffer) return -1;
  // The buffer and its size stay; the next Write starts the clock afresh.
  m_started = false;
  m_written = 0;
  return 0;
}

void CNullAudioRenderer::Close() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_hasBuffer = false;
  m_started = false;
}

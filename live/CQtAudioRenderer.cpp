/*
 * Sends each accepted block two ways: to m_pace, which counts it against a cursor kept by time,
 * and to m_out, which gets the volume-scaled samples. AllocBuffer must succeed before Write takes
 * data, as it starts the output and sizes the ring. GetQueuedBytes asks m_pace, never the output.
 * Volume is only a stored gain, so a change is heard from the next Write on.
 */
#include "live/CQtAudioRenderer.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/Log.h"

namespace {

// The decoder's samples are 16-bit PCM; the volume is applied to them, as
// the output has no volume of its own that another thread may set.
std::string Scaled(const char* data, int length, double gain) {
  std::string pcm(data, static_cast<size_t>(length));
  if (gain >= 1.0) return pcm;
  // Stops before an odd last byte, which passes through unscaled.
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
    int16_t s;
    // The bytes need not be aligned for an int16_t, so they are copied out and back.
    std::memcpy(&s, pcm.data() + i, 2);
    // The cast cuts towards zero: 1001 at a gain of 0.5 becomes 500.
    s = static_cast<int16_t>(s * gain);
    std::memcpy(pcm.data() + i, &s, 2);
  }
  return pcm;
}

}  // namespace

CQtAudioRenderer::CQtAudioRenderer() = default;
CQtAudioRenderer::~CQtAudioRenderer() { Close(); }

bool CQtAudioRenderer::Init() {
  if (QMediaDevices::defaultAudioOutput().isNull()) {
    WriteLog(6, "Initialize audio output failed! Please check the sound device.");
    return false;
  }
  return true;
}

bool CQtAudioRenderer::AllocBuffer(const AudioWaveFormat& format, int size) {
  if (size <= 0 || !m_out.Start(format.samplesPerSec, format.channels)) {
    WriteLog(6, "AudioRenderer::AllocDSoundBuffer: the output refuses %d Hz x %d", format.samplesPerSec,
             format.channels);
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_pace.AllocBuffer(format, size)) return false;
  m_ringSize = size;
  m_hasBuffer = true;
  return true;
}

bool CQtAudioRenderer::HasBuffer() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_hasBuffer;
}

int CQtAudioRenderer::RingSize() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_ringSize;
}

bool CQtAudioRenderer::Write(const char* data, int length) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_hasBuffer || length < 0 || length > m_ringSize) return false;
  // The pace decides first: a block it refuses for lack of room never reaches the output, so the
  // caller can offer the same block again.
  if (!m_pace.Write(data, length)) return false;
  m_out.Push(Scaled(data, length, m_gain));
  return true;
}

void CQtAudioRenderer::SetVolume(int volume) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_gain = VolumeGain(volume);
}

int CQtAudioRenderer::GetQueuedBytes() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_hasBuffer) return -1;
  return m_pace.GetQueuedBytes();
}

int CQtAudioRenderer::ResetPosition() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_hasBuffer) return -1;
  // What the output still holds is a fifth of a second at most; it plays out.
  m_pace.ResetPosition();
  return 0;
}

void CQtAudioRenderer::Close() {
  m_out.Stop();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_pace.Close();
  m_hasBuffer = false;
}

#include "live/CQtAudioRenderer.h"

#include <QAudioSink>
#include <QMediaDevices>

#include "core/Log.h"

CQtAudioRenderer::CQtAudioRenderer() = default;
CQtAudioRenderer::~CQtAudioRenderer() { Close(); }

bool CQtAudioRenderer::Init() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_device = QMediaDevices::defaultAudioOutput();
  if (m_device.isNull()) {
    WriteLog(6, "Initialize audio output failed! Please check the sound device.");
    return false;
  }
  return true;
}

bool CQtAudioRenderer::AllocBuffer(const AudioWaveFormat& format, int size) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_device.isNull()) {
    WriteLog(6, "AudioRenderer::AllocDSoundBuffer lpds is NULL");
    return false;
  }
  QAudioFormat f;
  f.setSampleRate(format.samplesPerSec);
  f.setChannelCount(format.channels);
  f.setSampleFormat(format.bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
  if (size <= 0 || !m_device.isFormatSupported(f)) {
    WriteLog(6, "AudioRenderer::AllocDSoundBuffer: the output refuses %d Hz x %d", format.samplesPerSec,
             format.channels);
    return false;
  }
  if (!m_pace.AllocBuffer(format, size)) return false;
  m_format = f;
  m_requestedSize = size;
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

bool CQtAudioRenderer::EnsureSinkLocked() {
  if (!m_hasBuffer) return false;
  if (m_sink && m_io) return true;
  if (!m_sink) {
    m_sink = std::make_unique<QAudioSink>(m_device, m_format);
    m_sink->setBufferSize(m_requestedSize);
  }
  m_io = m_sink->start();
  if (!m_io) {
    WriteLog(3, "AudioRenderer: the audio output did not start");
    return false;
  }
  // The device may make its buffer smaller than asked; the write rule stays
  // the decoder's (less than 2048 bytes ahead), so the ring size is not
  // taken from the device.
  return true;
}

bool CQtAudioRenderer::Write(const char* data, int length) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_hasBuffer || length < 0 || length > m_ringSize) return false;
  if (!EnsureSinkLocked() || !m_pace.Write(data, length)) return false;
  m_started = true;
  return m_io->write(data, length) == length;
}

void CQtAudioRenderer::SetVolume(int volume) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_sink) m_sink->setVolume(VolumeGain(volume));
}

int CQtAudioRenderer::GetQueuedBytes() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_hasBuffer) return -1;
  return m_pace.GetQueuedBytes();
}

int CQtAudioRenderer::ResetPosition() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_hasBuffer) return -1;
  m_pace.ResetPosition();
  // Only a sink that played is restarted; an idle one is already empty.
  if (m_started && m_sink) {
    m_sink->reset();
    m_io = m_sink->start();
    m_started = false;
  }
  return 0;
}

void CQtAudioRenderer::Close() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_sink) m_sink->stop();
  m_sink.reset();
  m_io = nullptr;
  m_pace.Close();
  m_hasBuffer = false;
  m_started = false;
}

#include "CAudioOut.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <cstring>

#include "sys/SysLog.h"

namespace kavo {

void CPcmRing::Push(const char* data, size_t len) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_buf.append(data, len);
  if (m_buf.size() > m_capacity) m_buf.erase(0, m_buf.size() - m_capacity);
}

void CPcmRing::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_buf.clear();
}

size_t CPcmRing::Buffered() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_buf.size();
}

qint64 CPcmRing::bytesAvailable() const { return static_cast<qint64>(Buffered()) + QIODevice::bytesAvailable(); }

qint64 CPcmRing::readData(char* data, qint64 maxlen) {
  if (maxlen <= 0) return 0;
  std::lock_guard<std::mutex> lock(m_mutex);
  size_t n = std::min(static_cast<size_t>(maxlen), m_buf.size()) & ~size_t(1);
  memcpy(data, m_buf.data(), n);
  m_buf.erase(0, n);
  memset(data + n, 0, static_cast<size_t>(maxlen) - n);  // silence while starved
  return maxlen;
}

CAudioOut::CAudioOut() = default;
CAudioOut::~CAudioOut() { Stop(); }

bool CAudioOut::Start(int sampleRate, int channels) {
  Stop();
  QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) {
    SysLog(5, "Flowen: no audio output device");
    return false;
  }
  QAudioFormat format;
  format.setSampleRate(sampleRate);
  format.setChannelCount(channels);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!device.isFormatSupported(format)) {
    SysLog(5, "Flowen: audio output refuses %d Hz x %d", sampleRate, channels);
    return false;
  }
  // A second of sound at most, so talk and live audio stay close to real time.
  auto ring = std::make_unique<CPcmRing>(size_t(sampleRate) * channels * 2);
  ring->open(QIODevice::ReadOnly);
  m_sink = std::make_unique<QAudioSink>(device, format);
  m_sink->start(ring.get());
  std::lock_guard<std::mutex> lock(m_mutex);
  m_ring = std::move(ring);
  return true;
}

void CAudioOut::Stop() {
  if (m_sink) m_sink->stop();
  m_sink.reset();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_ring.reset();
}

void CAudioOut::Push(const std::string& pcm) {
  // The decoding thread pushes while the UI thread may stop the sound; the
  // lock only ever covers a copy into the ring.
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_ring) m_ring->Push(pcm.data(), pcm.size());
}

}  // namespace kavo

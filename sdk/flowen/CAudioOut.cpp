#include "CAudioOut.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>

#include "sys/SysLog.h"

namespace kavo {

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
  auto sink = std::make_unique<QAudioSink>(device, format);
  // A fifth of a second ahead at most, so live sound and talk stay close to real time.
  sink->setBufferSize(sampleRate * channels * 2 / 5);
  QIODevice* io = sink->start();
  if (!io) {
    SysLog(5, "Flowen: the audio output did not start");
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_sink = std::move(sink);
  m_io = io;
  m_frameBytes = channels * 2;
  return true;
}

void CAudioOut::Stop() {
  std::unique_ptr<QAudioSink> sink;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_io = nullptr;
    sink = std::move(m_sink);
  }
  if (sink) sink->stop();
}

void CAudioOut::Push(const std::string& pcm) {
  // The decoding thread writes while the UI thread may stop the sound; the
  // lock keeps the output alive for the write. What does not fit in the
  // output's buffer is dropped: late sound is worse than a gap.
  std::lock_guard<std::mutex> lock(m_mutex);
  // Whole frames only: a part of a stereo frame would swap the channels of
  // all that follows, and the sound server refuses a write that is not a
  // whole number of frames.
  if (!m_io || !m_sink || m_frameBytes <= 0) return;
  const qint64 room = m_sink->bytesFree() / m_frameBytes * m_frameBytes;
  const qint64 whole = static_cast<qint64>(pcm.size()) / m_frameBytes * m_frameBytes;
  const qint64 n = std::min(room, whole);
  if (n > 0) m_io->write(pcm.data(), n);
}

}  // namespace kavo

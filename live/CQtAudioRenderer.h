#pragma once
// The talk-back output on the default Qt Multimedia device, in push mode:
// the sink's own buffer is the ring. The sink is made, fed and ended on the
// decode thread only (Qt objects stay on one thread); Init and AllocBuffer
// only check on the caller's thread that the device exists and takes the
// format, so the open can fail at once. The play cursor is kept by time, as
// the null renderer keeps it: a sound server holds back playback until its
// own buffer is full (pre-buffering), so its free space says nothing of
// what has been heard.
#include <QAudioDevice>
#include <QAudioFormat>

#include <memory>
#include <mutex>

#include "live/CNullAudioRenderer.h"
#include "live/IAudioRenderer.h"

class QAudioSink;
class QIODevice;

class CQtAudioRenderer : public IAudioRenderer {
 public:
  CQtAudioRenderer();
  ~CQtAudioRenderer() override;

  bool Init() override;
  bool AllocBuffer(const AudioWaveFormat& format, int size) override;
  bool HasBuffer() const override;
  int RingSize() const override;
  bool Write(const char* data, int length) override;
  void SetVolume(int volume) override;
  int GetQueuedBytes() override;
  int ResetPosition() override;
  void Close() override;

 private:
  bool EnsureSinkLocked();

  mutable std::mutex m_mutex;
  QAudioDevice m_device;
  QAudioFormat m_format;
  int m_requestedSize = 0;
  bool m_hasBuffer = false;
  bool m_started = false;
  int m_ringSize = 0;
  std::unique_ptr<QAudioSink> m_sink;
  QIODevice* m_io = nullptr;
  CNullAudioRenderer m_pace;  // the time-kept cursor
};

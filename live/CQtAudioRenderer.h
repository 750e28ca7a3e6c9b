#pragma once
// The talk-back output on the default sound device, through the same output
// as the live sound (kavo::CAudioOut, in push mode): the output is started
// and stopped on the thread that opens the decoder (the UI thread, whose
// event loop the audio objects need), and the decode thread only pushes
// samples into it. The play cursor is kept by time, as the null renderer
// keeps it: a sound server holds back playback until its own buffer is full
// (pre-buffering), so its free space says nothing of what has been heard.
#include <mutex>

#include "live/CNullAudioRenderer.h"
#include "live/IAudioRenderer.h"
#include "sdk/flowen/CAudioOut.h"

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
  mutable std::mutex m_mutex;
  bool m_hasBuffer = false;
  int m_ringSize = 0;
  double m_gain = 1.0;
  kavo::CAudioOut m_out;      // guards itself against the pushes
  CNullAudioRenderer m_pace;  // the time-kept cursor
};

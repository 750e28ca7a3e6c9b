#pragma once
// The operator's voice for talk on a stream: the default microphone through
// Qt Multimedia on a thread of its own (Qt delivers captured sound through
// that thread's event loop), resampled to 8 kHz mono and encoded as G.711
// mu-law by FFmpeg. Take() hands out what was captured since the last call;
// at most one second is kept, so a stalled stream never talks late.
#include <memory>
#include <mutex>
#include <string>

#include "sdk/pulvex/CVekStream.h"

class QThread;

namespace kavo {

class CMicTalkSource : public ITalkSource {
 public:
  CMicTalkSource();
  ~CMicTalkSource() override;
  CMicTalkSource(const CMicTalkSource&) = delete;
  CMicTalkSource& operator=(const CMicTalkSource&) = delete;

  std::string Take() override;
  // True once the microphone is capturing (false without an input device).
  bool Capturing() const;

  // Called on the capture thread with interleaved S16 samples.
  void OnPcm(const char* data, size_t len, int rate, int channels);

 private:
  struct Encoder;
  mutable std::mutex m_mutex;
  std::string m_ulaw;
  bool m_capturing = false;
  std::unique_ptr<Encoder> m_encoder;  // capture thread
  QThread* m_thread = nullptr;
};

}  // namespace kavo

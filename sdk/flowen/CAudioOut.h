#pragma once
// Sound out through Qt Multimedia. The decoding thread writes its samples
// into the output's own buffer (a fifth of a second); what does not fit is
// dropped, so neither side ever waits for the other. (A sink that pulls from
// a buffer of ours went idle when that buffer ran dry once and never asked
// again: a sound switched on a second time stayed silent.)
class QIODevice;

#include <memory>
#include <mutex>
#include <string>

class QAudioSink;

namespace kavo {

class CAudioOut {
 public:
  CAudioOut();
  ~CAudioOut();
  // UI thread. False when there is no output device or it refuses the format.
  bool Start(int sampleRate, int channels);
  void Stop();
  bool Running() const { return m_sink != nullptr; }
  // Any thread; ignored while stopped.
  void Push(const std::string& pcm);

 private:
  std::mutex m_mutex;  // guards the output against Push
  std::unique_ptr<QAudioSink> m_sink;
  QIODevice* m_io = nullptr;  // the sink's buffer, while it runs
  int m_frameBytes = 0;       // one sample of every channel
};

}  // namespace kavo

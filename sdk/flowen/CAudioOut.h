#pragma once
// Sound out through Qt Multimedia. The sink pulls from a ring of decoded
// samples that the decoding thread fills; when the ring runs dry the sink
// plays silence, and when it overflows the oldest samples go, so neither
// side ever waits for the other.
#include <QIODevice>

#include <memory>
#include <mutex>
#include <string>

class QAudioSink;

namespace kavo {

class CPcmRing : public QIODevice {
 public:
  explicit CPcmRing(size_t capacity) : m_capacity(capacity) {}
  void Push(const char* data, size_t len);  // any thread
  void Clear();
  size_t Buffered() const;
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override;

 protected:
  qint64 readData(char* data, qint64 maxlen) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  mutable std::mutex m_mutex;
  std::string m_buf;
  size_t m_capacity;
};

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
  std::mutex m_mutex;  // guards m_ring against Push
  std::unique_ptr<CPcmRing> m_ring;
  std::unique_ptr<QAudioSink> m_sink;
};

}  // namespace kavo

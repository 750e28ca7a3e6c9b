#pragma once
// The operator's voice for talk and broadcast: the default microphone
// through Qt Multimedia on a thread of its own (Qt delivers captured sound
// through that thread's event loop), resampled by FFmpeg to the format the
// device was told and encoded there: G.711 mu-law, or AAC-LC by FFmpeg's own
// encoder with an ADTS header on every access unit. Take() hands out what
// was encoded since the last call; at most one second is kept, so a stalled
// stream never talks late.
#include <memory>
#include <mutex>
#include <string>

#include "sdk/mirtel/TalkVoice.h"

class QThread;

namespace kavo {

class CMicTalkSource : public ITalkSource {
 public:
  explicit CMicTalkSource(TalkFormat format = {});
  ~CMicTalkSource() override;
  CMicTalkSource(const CMicTalkSource&) = delete;
  CMicTalkSource& operator=(const CMicTalkSource&) = delete;

  // The microphone in `format`; null without an input device or when the
  // format cannot be encoded. The factory of talk and broadcast.
  static std::unique_ptr<ITalkSource> Open(const TalkFormat& format);

  std::string Take() override;
  // True once there is a microphone and an encoder for the format.
  bool Opened() const { return m_encoder != nullptr; }
  // True once the microphone is capturing (false without an input device).
  bool Capturing() const;

  // Called on the capture thread with interleaved S16 samples.
  void OnPcm(const char* data, size_t len, int rate, int channels);

 private:
  struct Encoder;
  const TalkFormat m_format;
  mutable std::mutex m_mutex;
  std::string m_voice;  // encoded, not yet taken
  bool m_capturing = false;
  std::unique_ptr<Encoder> m_encoder;  // set up by the constructor, then used on the capture thread
  QThread* m_thread = nullptr;
};

}  // namespace kavo

#pragma once
// One audio decoder, opened from an _AUDIO_PARAM block: G.711 (mu-law,
// A-law) or AAC, resampled to interleaved signed 16-bit samples.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sdk/pulvex/StreamRecords.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace kavo {

class CAudioDecoder {
 public:
  CAudioDecoder() = default;
  ~CAudioDecoder();
  CAudioDecoder(const CAudioDecoder&) = delete;
  CAudioDecoder& operator=(const CAudioDecoder&) = delete;

  // config: the decoder configuration a file keeps beside the frames
  // (AAC in MP4); streams carry none.
  bool Open(const _AUDIO_PARAM& param, const uint8_t* config = nullptr, size_t configLen = 0);
  void Close();
  bool IsOpen() const { return m_ctx != nullptr; }
  int SampleRate() const { return m_rate; }
  int Channels() const { return m_channels; }

  // Appends the decoded samples (S16, the block's rate and channels) to pcm.
  int Decode(const uint8_t* data, size_t len, std::string& pcm);

 private:
  AVCodecContext* m_ctx = nullptr;
  AVPacket* m_pkt = nullptr;
  AVFrame* m_frame = nullptr;
  SwrContext* m_swr = nullptr;
  int m_rate = 0;
  int m_channels = 0;
};

}  // namespace kavo

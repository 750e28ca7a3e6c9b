#pragma once
// G.711 to AAC for MP4 files: the mp4 muxer takes no G.711, so the audio is
// decoded, resampled to the encoder's format and coded with FFmpeg's own AAC
// encoder. Packets come out in samples since the first input.
#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVAudioFifo;
struct SwrContext;

class CAacTranscoder {
 public:
  CAacTranscoder() = default;
  ~CAacTranscoder();
  CAacTranscoder(const CAacTranscoder&) = delete;
  CAacTranscoder& operator=(const CAacTranscoder&) = delete;

  // input: AV_CODEC_ID_PCM_MULAW or AV_CODEC_ID_PCM_ALAW.
  bool Open(AVCodecID input, int sampleRate, int channels);
  const AVCodecContext* Encoder() const { return m_enc; }
  // Appends the AAC packets that are complete (caller frees them).
  bool Push(const uint8_t* data, size_t len, std::vector<AVPacket*>& out);
  bool Flush(std::vector<AVPacket*>& out);

 private:
  bool EncodeFromFifo(bool flush, std::vector<AVPacket*>& out);
  bool Drain(std::vector<AVPacket*>& out);

  AVCodecContext* m_dec = nullptr;
  AVCodecContext* m_enc = nullptr;
  SwrContext* m_swr = nullptr;
  AVAudioFifo* m_fifo = nullptr;
  AVFrame* m_in = nullptr;
  AVFrame* m_out = nullptr;
  AVPacket* m_pkt = nullptr;
  int64_t m_samples = 0;  // samples handed to the encoder
};

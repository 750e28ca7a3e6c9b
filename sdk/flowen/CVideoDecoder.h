#pragma once
// One video decoder, opened from a _VIDEO_PARAM block. Used by one thread.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "sdk/pulvex/StreamRecords.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace kavo {

class CVideoDecoder {
 public:
  CVideoDecoder() = default;
  ~CVideoDecoder();
  CVideoDecoder(const CVideoDecoder&) = delete;
  CVideoDecoder& operator=(const CVideoDecoder&) = delete;

  // threads 0 = as many as FFmpeg likes; 1 = decode on the calling thread only.
  bool Open(const _VIDEO_PARAM& param, int threads);
  void Close();
  bool IsOpen() const { return m_ctx != nullptr; }

  // Decodes one frame; onPicture runs for every picture that comes out.
  // A negative result is a corrupt or undecodable frame (already logged).
  int Decode(const uint8_t* data, size_t len, int64_t pts, const std::function<void(AVFrame*)>& onPicture);

 private:
  AVCodecContext* m_ctx = nullptr;
  AVPacket* m_pkt = nullptr;
  AVFrame* m_frame = nullptr;
  int m_errors = 0;
};

}  // namespace kavo

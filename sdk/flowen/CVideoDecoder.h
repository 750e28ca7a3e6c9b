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

  // Decodes one frame given in decode order; onPicture runs for every
  // picture that comes out, in presentation order (B-frames reordered).
  // A negative result is a corrupt or undecodable frame (already logged).
  int Decode(const uint8_t* data, size_t len, int64_t pts, int64_t dts, const std::function<void(AVFrame*)>& onPicture);
  // Under load (or for a hidden window) pictures no other picture refers
  // to are not decoded at all: the stream stays decodable at lower cost.
  void SkipNonReference(bool on);
  // After a seek: forgets the pictures held for reordering.
  void Flush();
  // At the end of a file: hands out the pictures still held, then flushes.
  void Drain(const std::function<void(AVFrame*)>& onPicture);
  bool SkippingNonReference() const { return m_skipNonRef; }

 private:
  AVCodecContext* m_ctx = nullptr;
  AVPacket* m_pkt = nullptr;
  AVFrame* m_frame = nullptr;
  int m_errors = 0;
  bool m_skipNonRef = false;
};

}  // namespace kavo

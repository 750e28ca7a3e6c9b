#pragma once
// The stream conversions the pull client needs, done by FFmpeg's bitstream
// filters instead of by hand: avcC/hvcC parameter records to Annex B, and
// parameter sets put in front of key frames that come without them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

struct AVBSFContext;

namespace kavo {

// Annex-B parameter sets of codec extradata: avcC (H.264) and hvcC (H.265)
// records through h264_mp4toannexb / hevc_mp4toannexb; anything else is
// returned as it is. Empty for a record the filter refuses.
std::string ExtradataToAnnexB(AVCodecID id, const uint8_t* data, size_t len);

// Puts a stream's parameter sets in front of its key frames (dump_extra),
// for cameras that send them only in the SDP: a player or a file that
// starts at any key frame can then decode it.
class CParamSetInserter {
 public:
  CParamSetInserter() = default;
  ~CParamSetInserter();
  CParamSetInserter(const CParamSetInserter&) = delete;
  CParamSetInserter& operator=(const CParamSetInserter&) = delete;

  // sets: Annex-B parameter sets; empty turns the inserter off.
  bool Reset(AVCodecID id, const std::string& sets);
  bool Active() const { return m_bsf != nullptr; }
  // The key frame with the sets in front; false when nothing was done.
  bool Apply(const uint8_t* data, size_t len, std::vector<uint8_t>& out);

 private:
  void Free();
  AVBSFContext* m_bsf = nullptr;
};

}  // namespace kavo

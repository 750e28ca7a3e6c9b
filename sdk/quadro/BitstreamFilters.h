#pragma once
// The stream conversions the MP4 files need, done by FFmpeg's bitstream
// filters rather than by hand: parameter sets out of a key frame
// (extract_extradata) and ADTS-framed AAC to raw frames (aac_adtstoasc).
// MP4-style extradata becomes Annex-B with the pull client's guarded
// conversion (sdk/pulvex/BitstreamFilters.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

struct AVBSFContext;
struct AVPacket;

namespace quadro {

// The parameter sets (or MPEG-4 configuration) one key frame carries;
// empty when it carries none or the codec has no such filter.
std::string ExtractExtradata(AVCodecID id, const uint8_t* data, size_t len);

// Raw AAC frames for MP4 files: an ADTS header, when a source sends one, is
// taken off; frames without one pass unchanged.
class CAdtsToRaw {
 public:
  CAdtsToRaw() = default;
  ~CAdtsToRaw();
  CAdtsToRaw(const CAdtsToRaw&) = delete;
  CAdtsToRaw& operator=(const CAdtsToRaw&) = delete;

  // asc: the stream's AudioSpecificConfig (the MP4 file's extradata).
  bool Open(const uint8_t* asc, size_t ascLen, int sampleRate, int channels);
  // One frame in, the raw frame out; false when the filter refused it.
  bool Filter(const uint8_t* data, size_t len, std::vector<uint8_t>& out);

 private:
  AVBSFContext* m_bsf = nullptr;
  AVPacket* m_pkt = nullptr;
};

}  // namespace quadro

// Fuzzer entry for what the pull client reads out of a camera's bytes: the
// SDP's codec extradata (avcC/hvcC or Annex B) and the frames themselves
// (key-frame test, parameter sets, picture size, sets put in front).
// The first byte picks the codec, the rest is the peer's data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sdk/pulvex/BitstreamFilters.h"
#include "sdk/pulvex/StreamParams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const AVCodecID kCodecs[] = {AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_MPEG4, AV_CODEC_ID_MJPEG};
  const AVCodecID codec = kCodecs[data[0] % 4];
  const uint8_t* body = data + 1;
  const size_t len = size - 1;

  std::string annexB = kavo::ExtradataToAnnexB(codec, body, len);
  auto* sets = reinterpret_cast<const uint8_t*>(annexB.data());
  std::string params = kavo::ParameterSets(codec, sets, annexB.size());
  (void)kavo::SequenceHeaders(codec, sets, annexB.size());

  (void)kavo::IsKeyFrameData(codec, body, len);
  std::string inBand = kavo::ParameterSets(codec, body, len);
  int width = 0, height = 0;
  (void)kavo::ProbeDimensions(codec, body, len, width, height);

  kavo::CParamSetInserter inserter;
  if (inserter.Reset(codec, params.empty() ? inBand : params)) {
    std::vector<uint8_t> out;
    inserter.Apply(body, len, out);
  }
  return 0;
}

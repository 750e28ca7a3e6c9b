/*
 * Translates codec ids to texts and back, sorts the NAL units of a frame and fills the parameter
 * blocks. The parameter set and empty-frame helpers walk a buffer through ForEachNal and judge
 * each unit by NalType, while IsKeyFrameData scans by itself so that it can stop early. Collected
 * sets get uniform 4-byte start codes, so two results can be compared as bytes whatever start
 * codes the source used.
 */
#include "StreamParams.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/codec_par.h>
}

#include <algorithm>
#include <string_view>
#include <vector>

#include <cstring>

#include "sys/TextCodec.h"

namespace kavo {
namespace {

struct CodecName {
  AVCodecID id;
  const char* text;
};
// Both directions read this table, so a text CodecText writes is one CodecFromText knows; a codec
// added here works both ways.
const CodecName kCodecNames[] = {
    {AV_CODEC_ID_H264, "H264"},   {AV_CODEC_ID_HEVC, "H265"},       {AV_CODEC_ID_MPEG4, "MPEG4"},
    {AV_CODEC_ID_MJPEG, "MJPEG"}, {AV_CODEC_ID_PCM_MULAW, "G711U"}, {AV_CODEC_ID_PCM_ALAW, "G711A"},
    {AV_CODEC_ID_AAC, "AAC"},
};

const uint8_t kStartCode[4] = {0, 0, 0, 1};

void AppendNal(std::string& out, const uint8_t* nal, size_t size) {
  out.append(reinterpret_cast<const char*>(kStartCode), 4);
  out.append(reinterpret_cast<const char*>(nal), size);
}

// SPS is type 7 in H.264 and 33 in H.265, VPS is 32. PPS is left out, so a PPS that changes alone
// does not read as a change of the stream.
bool IsSequenceHeader(AVCodecID id, int type) {
  if (id == AV_CODEC_ID_H264) return type == 7;
  if (id == AV_CODEC_ID_HEVC) return type == 32 || type == 33;
  return false;
}

bool IsParameterSet(AVCodecID id, int type) {
  if (id == AV_CODEC_ID_H264) return type == 7 || type == 8;
  if (id == AV_CODEC_ID_HEVC) return type >= 32 && type <= 34;
  return false;
}

// A key frame may carry a parameter set twice (the payloader inserts the sets
// before an access unit that already has them): each distinct one is kept
// once, so a repeat never reads as a change.
template <typename Pred>
std::string CollectNals(AVCodecID id, const uint8_t* data, size_t len, Pred keep) {
  std::string out;
  // The views point into data, which outlives them, so no unit is copied until it is known to be
  // new.
  std::vector<std::string_view> seen;
  ForEachNal(data, len, [&](const uint8_t* nal, size_t size) {
    if (!keep(NalType(id, nal))) return;
    const std::string_view unit(reinterpret_cast<const char*>(nal), size);
    if (std::find(seen.begin(), seen.end(), unit) != seen.end()) return;
    seen.push_back(unit);
    AppendNal(out, nal, size);
  });
  return out;
}

}  // namespace

const char* CodecText(AVCodecID id) {
  for (const auto& c : kCodecNames)
    if (c.id == id) return c.text;
  return "";
}

AVCodecID CodecFromText(const char* text) {
  if (!text) return AV_CODEC_ID_NONE;
  // The comparison takes in the closing NUL, so only a whole text in the same case matches:
  // neither H264x nor h264 is known.
  for (const auto& c : kCodecNames)
    if (strncmp(text, c.text, 32) == 0) return c.id;
  return AV_CODEC_ID_NONE;
}

// Reads one byte, so the unit must not be empty. H.264 0x67 & 0x1F is 7, an SPS; H.265 0x42 >> 1
// is 33, also an SPS. The -1 for other codecs matches no set.
int NalType(AVCodecID id, const uint8_t* nal) {
  if (id == AV_CODEC_ID_H264) return nal[0] & 0x1F;
  if (id == AV_CODEC_ID_HEVC) return (nal[0] >> 1) & 0x3F;
  return -1;
}

bool IsKeyFrameData(AVCodecID id, const uint8_t* data, size_t len) {
  if (id == AV_CODEC_ID_MJPEG) return true;
  if (id == AV_CODEC_ID_MPEG4) {
    // A VOP start code followed by coding type 0 (I-VOP).
    for (size_t k = 0; k + 4 < len; ++k)
      if (data[k] == 0 && data[k + 1] == 0 && data[k + 2] == 1 && data[k + 3] == 0xB6) return (data[k + 4] & 0xC0) == 0;
    return false;
  }
  if (id != AV_CODEC_ID_H264 && id != AV_CODEC_ID_HEVC) return false;
  // The first picture NAL decides; scanning stops at its header, so a large
  // slice is never read through.
  for (size_t k = 0; k + 3 < len; ++k) {
    if (data[k] != 0 || data[k + 1] != 0 || data[k + 2] != 1) continue;
    int type = NalType(id, data + k + 3);
    // Types 1 to 5 are the coded slices and 5 is the IDR one, so a frame of SPS, PPS and IDR slice
    // passes over 7 and 8 and returns true at 5. For H.265 the pictures are 0 to 31, with 16 to 21
    // the random access ones.
    if (id == AV_CODEC_ID_H264 && type >= 1 && type <= 5) return type == 5;
    if (id == AV_CODEC_ID_HEVC && type <= 31) return type >= 16 && type <= 21;
    // Together with the loop's own step this lands on the header byte just behind the start code.
    k += 2;
  }
  return false;
}

bool ProbeDimensions(AVCodecID id, const uint8_t* data, size_t len, int& width, int& height) {
  AVCodecParserContext* parser = av_parser_init(id);
  AVCodecContext* ctx = avcodec_alloc_context3(nullptr);
  bool ok = false;
  if (parser && ctx) {
    std::vector<uint8_t> padded(data, data + len);
    // FFmpeg's parsers may read past the end of their input, so zeroed padding has to follow it.
    padded.resize(len + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    uint8_t* out = nullptr;
    int outSize = 0;
    av_parser_parse2(parser, ctx, &out, &outSize, padded.data(), static_cast<int>(len), AV_NOPTS_VALUE, AV_NOPTS_VALUE,
                     0);
    // A parser can hold a frame back until it sees the next one start; the call without input
    // flushes it, so that a single frame is enough.
    av_parser_parse2(parser, ctx, &out, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    int w = parser->width > 0 ? parser->width : ctx->width;
    int h = parser->height > 0 ? parser->height : ctx->height;
    if (w > 0 && h > 0) {
      width = w;
      height = h;
      ok = true;
    }
  }
  av_parser_close(parser);
  avcodec_free_context(&ctx);
  return ok;
}

std::string SequenceHeaders(AVCodecID id, const uint8_t* data, size_t len) {
  return CollectNals(id, data, len, [id](int type) { return IsSequenceHeader(id, type); });
}

std::string ParameterSets(AVCodecID id, const uint8_t* data, size_t len) {
  return CollectNals(id, data, len, [id](int type) { return IsParameterSet(id, type); });
}

bool IsEmptyAccessUnit(AVCodecID id, const uint8_t* data, size_t len) {
  if ((id != AV_CODEC_ID_H264 && id != AV_CODEC_ID_HEVC) || !data) return false;
  bool any = false, payload = false;
  ForEachNal(data, len, [&](const uint8_t* nal, size_t) {
    any = true;
    const int t = NalType(id, nal);
    // SEI, delimiter and filler for each codec. Other types, end of sequence included, count as
    // payload and keep the frame.
    const bool empty = id == AV_CODEC_ID_H264 ? (t == 6 || t == 9 || t == 12)
                                              : (t == 35 || t == 38 || t == 39 || t == 40);
    payload = payload || !empty;
  });
  // A buffer in which no NAL unit was found is not called empty.
  return any && !payload;
}

void FillVideoParam(const AVCodecParameters* par, int frameRate, const std::string& annexB, _VIDEO_PARAM& out) {
  memset(&out, 0, sizeof out);
  CopyField(out.szCodec, CodecText(par->codec_id));
  out.nWidth = par->width;
  out.nHeight = par->height;
  out.nFrameRate = frameRate;
  out.nBitRate = par->bit_rate > 0 && par->bit_rate < INT32_MAX ? static_cast<int32_t>(par->bit_rate) : 0;
  if (!annexB.empty() && annexB.size() <= sizeof out.priv) {
    memcpy(out.priv, annexB.data(), annexB.size());
    out.nPrivLen = static_cast<int32_t>(annexB.size());
  }
}

void FillAudioParam(const AVCodecParameters* par, _AUDIO_PARAM& out) {
  memset(&out, 0, sizeof out);
  CopyField(out.szCodec, CodecText(par->codec_id));
  int channels = par->ch_layout.nb_channels > 0 ? par->ch_layout.nb_channels : 1;
  out.nSampleRate = par->sample_rate;
  out.nBitsPerSample = 16;
  out.nChannels = channels;
  bool g711 = par->codec_id == AV_CODEC_ID_PCM_MULAW || par->codec_id == AV_CODEC_ID_PCM_ALAW;
  out.nCodedBits = g711 ? 8 : 16;
  // G.711 has a fixed 8 bits per sample, so the rate is computed: 8000 Hz mono gives 64000.
  // Widening first keeps the product from overflowing an int.
  int64_t rate = g711 ? int64_t(par->sample_rate) * 8 * channels : par->bit_rate;
  out.nBitRate = rate > 0 && rate < INT32_MAX ? static_cast<int32_t>(rate) : 0;
}

}  // namespace kavo

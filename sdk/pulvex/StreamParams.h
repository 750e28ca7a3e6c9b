#pragma once
// Codec names, parameter blocks and Annex-B helpers shared by the pull
// client (which fills the blocks) and the player (which reads them back).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "sdk/pulvex/BitstreamFilters.h"
#include "sdk/pulvex/StreamRecords.h"

struct AVCodecParameters;

namespace kavo {

// Our codec texts: "H264", "H265", "MPEG4", "MJPEG", "G711U", "G711A",
// "AAC"; empty for codecs we do not carry.
const char* CodecText(AVCodecID id);
AVCodecID CodecFromText(const char* text);  // AV_CODEC_ID_NONE when unknown

// Calls fn(nal, size) for every NAL unit of an Annex-B buffer.
template <typename Fn>
void ForEachNal(const uint8_t* data, size_t len, Fn fn);

// The NAL unit type of the first header byte, per codec.
int NalType(AVCodecID id, const uint8_t* nal);

// True when the Annex-B frame holds an IDR/IRAP picture (or, for codecs
// without NAL units, when the frame is an intra picture by its header).
bool IsKeyFrameData(AVCodecID id, const uint8_t* data, size_t len);

// The sequence-level parameter sets (SPS, and VPS for H.265) of an Annex-B
// buffer, each with a 4-byte start code; empty when it holds none. A change
// of these is a change of the stream's parameters.
std::string SequenceHeaders(AVCodecID id, const uint8_t* data, size_t len);
// All parameter sets (with PPS), for the private data of a new block.
std::string ParameterSets(AVCodecID id, const uint8_t* data, size_t len);

// True for an H.264/H.265 frame that holds nothing but access unit
// delimiters, SEI and filler (no picture, no parameter set): recorders leave
// such frames out, since decoders take them for a picture that is missing.
bool IsEmptyAccessUnit(AVCodecID id, const uint8_t* data, size_t len);

// Width and height from the sequence header of an Annex-B key frame, read
// with FFmpeg's parser; false when it finds none.
bool ProbeDimensions(AVCodecID id, const uint8_t* data, size_t len, int& width, int& height);

// Fills a zeroed block from FFmpeg's stream parameters. Parameter sets
// longer than the 256-byte private field leave its length 0.
void FillVideoParam(const AVCodecParameters* par, int frameRate, const std::string& annexB, _VIDEO_PARAM& out);
void FillAudioParam(const AVCodecParameters* par, _AUDIO_PARAM& out);

// --- template body
template <typename Fn>
void ForEachNal(const uint8_t* data, size_t len, Fn fn) {
  size_t i = 0;
  auto findStart = [&](size_t from, size_t& codeLen) -> size_t {
    for (size_t k = from; k + 3 <= len; ++k) {
      if (data[k] == 0 && data[k + 1] == 0) {
        if (data[k + 2] == 1) {
          codeLen = 3;
          return k;
        }
        if (k + 4 <= len && data[k + 2] == 0 && data[k + 3] == 1) {
          codeLen = 4;
          return k;
        }
      }
    }
    codeLen = 0;
    return len;
  };
  size_t codeLen = 0;
  i = findStart(0, codeLen);
  while (i < len) {
    size_t begin = i + codeLen;
    size_t nextLen = 0;
    size_t next = findStart(begin, nextLen);
    size_t end = next;
    while (end > begin && data[end - 1] == 0 && next < len) --end;  // trailing zero bytes
    if (end > begin) fn(data + begin, end - begin);
    i = next;
    codeLen = nextLen;
  }
}

}  // namespace kavo

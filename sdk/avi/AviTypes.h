#pragma once
// The record-file layout shared by the AVI writer and reader: the stream
// descriptions they exchange, the index entry and the fixed positions of the
// two header images (one with a video and an audio stream, one video-only).
#include <cstddef>
#include <cstdint>

// Video stream description handed between reader, writer and recorder.
struct AVI_VIDEO_DESC {
  char codec[32];  // "MPEG4", "MP4V", "H264", "H.264", "H265"
  int32_t width;
  int32_t height;
  int32_t framerate;
  int32_t bitrate;    // bits per second
  uint8_t priv[256];  // codec configuration (MPEG-4 VOL or H.264 parameter sets)
  int32_t privlen;
};
static_assert(sizeof(AVI_VIDEO_DESC) == 308);

// Audio stream description.
struct AVI_AUDIO_DESC {
  char codec[32];  // "G711", "AAC", "MPEG4-GENERIC", "AACG4-GENERIC", "MP4A"
  int32_t samplerate;
  int32_t bitspersample;
  int32_t channels;
  int32_t bitrate;
  int32_t bitspercodedsample;
};
static_assert(sizeof(AVI_AUDIO_DESC) == 52);

// One idx1 entry; offset counts from the "movi" list type.
struct AVI_IDX1_ENTRY {
  uint32_t ckid;
  uint32_t flags;
  uint32_t offset;
  uint32_t length;
};
static_assert(sizeof(AVI_IDX1_ENTRY) == 16);

namespace avi {

constexpr uint32_t FourCC(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

constexpr uint32_t kVideoChunk = FourCC("00dc");
constexpr uint32_t kAudioChunk = FourCC("01wb");
constexpr uint32_t kKeyFlag = 0x10;  // idx1 flag of key frames and every audio chunk

constexpr size_t kHeaderAvBytes = 9896;     // AVI_FILE_HEADER_AV
constexpr size_t kHeaderVideoBytes = 5672;  // AVI_FILE_HEADER_VIDEO
constexpr size_t kMoviTypeAv = 9892;        // position of the "movi" list type
constexpr size_t kMoviTypeVideo = 5668;
// The audio strf of an AAC stream: WAVEFORMATEX (18 bytes) with a two-byte
// AudioSpecificConfig. Files written before hold 16 bytes there.
constexpr uint32_t kAacFormatBytes = 20;

// Largest chunk the writer takes and the reader hands out: a whole frame of
// the pull client (1,560,576 bytes) with the codec private data in front,
// rounded up. Readers given a smaller buffer step over larger chunks.
constexpr int kMaxChunkBytes = 0x200000;

// A record file never reaches 2 GiB: its sizes and index offsets are 32-bit
// and many players take a RIFF size past 2^31 for corruption.
constexpr uint64_t kMaxFileBytes = 0x7FFFFFFFu;

}  // namespace avi

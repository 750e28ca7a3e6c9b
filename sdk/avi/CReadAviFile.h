#pragma once
// Reads one AVI record file: describes its streams, keeps one key-frame
// position per second of video and hands out the media chunks in file order.
// Files are outside input (picked by the operator, requested by peers), so
// every size and position taken from them is checked before use.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sdk/avi/AviTypes.h"
#include "sdk/media/MediaParam.h"

class CReadAviFile {
 public:
  CReadAviFile() = default;
  ~CReadAviFile();
  CReadAviFile(const CReadAviFile&) = delete;
  CReadAviFile& operator=(const CReadAviFile&) = delete;

  int Open(const std::string& path);  // 1 opened, 0 refused
  void Close();
  int GetMediaType() const { return m_mediaType; }  // 16 video only, 17 video and audio
  int GetMediaParam(unsigned char* mediaType, _VIDEO_PARAM* video, _AUDIO_PARAM* audio) const;
  int GetVideoHeader(AVI_VIDEO_DESC* desc) const;
  int GetAudioHeader(AVI_AUDIO_DESC* desc) const;
  int GetTotalSeconds() const { return m_seconds; }
  int SeekToSecond(int second);
  int SeekNextKeyFrame();
  int GetCurSecond() const;
  // buffer must hold bufferSize bytes (normally kMaxChunkBytes). Result: the
  // chunk length, 0 unknown tag or short read, -1 no file, -2 end of data,
  // -3 chunk longer than the buffer or kMaxChunkBytes (its data is not read).
  int ReadFrame(unsigned char* buffer, int* isVideo, int* isKey, int bufferSize = avi::kMaxChunkBytes);
  double GetProgress() const;

  // Key-frame tests on one chunk, by codec.
  static bool IsKeyFrame(const unsigned char* data, int len);  // H.264
  static bool IsKeyFrameH265(const unsigned char* data, int len);
  static bool IsKeyFrameMpeg4(const unsigned char* data, int len);

 private:
  struct Layout;
  bool ParseLayout(const std::vector<uint8_t>& hdr, Layout& out) const;
  void ReadDescriptions(const std::vector<uint8_t>& hdr, const Layout& layout);
  bool ReadIndex(std::vector<AVI_IDX1_ENTRY>& index);
  void BuildSecondTable(const std::vector<AVI_IDX1_ENTRY>& index);
  bool ReadPrivateData(uint64_t chunkPos, uint32_t chunkLen);
  bool ReadAt(uint64_t pos, void* buf, size_t n);
  bool SeekTo(uint64_t pos);
  bool IsMpeg4() const;
  bool IsH265() const;

  std::string m_path;
  FILE* m_fp = nullptr;
  uint64_t m_fileSize = 0;
  AVI_VIDEO_DESC m_video{};
  AVI_AUDIO_DESC m_audio{};
  int m_mediaType = 0;
  uint64_t m_moviPos = 0;   // position of the "movi" list type
  uint64_t m_firstPos = 0;  // first chunk
  uint64_t m_pos = 0;       // read position
  uint64_t m_dataEnd = 0;   // position of "idx1"
  uint64_t m_lastPos = 0;   // last indexed chunk
  bool m_padded = false;    // chunks padded to even lengths (files of other writers)
  int m_videoChunks = 0;
  int m_audioChunks = 0;
  std::vector<uint64_t> m_table;  // key-frame position per second
  int m_tableUsed = 0;            // entries written
  int m_seconds = 0;
};

#pragma once
// Reads one local record file (AVI or MP4, or anything FFmpeg's demuxers
// know) for the playback player: the parameter blocks of its video and
// audio streams, its length, and its frames in file order as Annex-B
// frames timed in milliseconds from the file's start. Record files are
// outside input: every size is bounded, a damaged file ends the reading
// instead of looping or growing memory, and the caller can interrupt a
// blocked read.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sdk/pulvex/StreamRecords.h"

struct AVFormatContext;
struct AVBSFContext;
struct AVPacket;

namespace kavo {

class CRewoFileSource {
 public:
  struct Frame {
    std::vector<uint8_t> data;
    bool video = false;
    bool key = false;
    int64_t ptsMs = INT64_MIN;  // INT64_MIN: the file does not say
    int64_t dtsMs = INT64_MIN;
  };
  enum ReadResult { kFrame = 1, kEnd = 0, kError = -1 };

  CRewoFileSource() = default;
  ~CRewoFileSource();
  CRewoFileSource(const CRewoFileSource&) = delete;
  CRewoFileSource& operator=(const CRewoFileSource&) = delete;

  // Called during blocking reads; true stops them.
  void SetInterrupt(std::function<bool()> interrupted) { m_interrupted = std::move(interrupted); }

  // False with a reason for the log when the file is missing, not a media
  // file, or has no playable video.
  bool Open(const std::string& pathUtf8, std::string* reason = nullptr);
  void Close();
  bool IsOpen() const { return m_fmt != nullptr; }

  const _VIDEO_PARAM& VideoParam() const { return m_video; }
  bool HasAudio() const { return m_audioIndex >= 0; }
  const _AUDIO_PARAM& AudioParam() const { return m_audio; }
  const std::vector<uint8_t>& AudioConfig() const { return m_audioConfig; }  // AAC decoder configuration
  int64_t LengthMs() const { return m_lengthMs; }
  // The frame interval the file declares; 40 ms when it declares none.
  int FrameIntervalMs() const { return m_frameMs; }

  ReadResult Read(Frame& out);
  // To the last key frame at or before ms (the first one when there is none).
  bool SeekMs(int64_t ms);

  // Bounds on what a file may make the reader hold.
  static constexpr int kMaxFrameBytes = static_cast<int>(kFrameBufferSize);
  static constexpr int kMaxDimension = 8192;
  static constexpr int kMaxSkippedPackets = 4096;  // in a row, before the file counts as ended

 private:
  static int InterruptCallback(void* self);
  bool OpenVideoFilter();
  int64_t ToMs(int64_t ts, int streamIndex) const;
  ReadResult TakeFiltered(Frame& out);

  AVFormatContext* m_fmt = nullptr;
  AVBSFContext* m_bsf = nullptr;  // avcC/hvcC frames to Annex B (MP4)
  AVPacket* m_pkt = nullptr;
  std::function<bool()> m_interrupted;
  int m_videoIndex = -1;
  int m_audioIndex = -1;
  int64_t m_startMs = 0;
  int64_t m_lengthMs = 0;
  int m_frameMs = 40;
  int64_t m_readEnd = 0;     // a file still being written is read up to here (0: to its end)
  int64_t m_videoCount = 0;  // frames read since open or seek, for files without times
  _VIDEO_PARAM m_video{};
  _AUDIO_PARAM m_audio{};
  std::vector<uint8_t> m_audioConfig;
};

}  // namespace kavo

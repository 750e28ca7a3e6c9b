#pragma once
// Writes one AVI record file: the fixed header image at open, the media
// chunks as they come, the idx1 index and the patched header at close.
// All calls come from one thread (the recorder serialises its own).
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "sdk/avi/AviTypes.h"

class CWriteAviFile {
 public:
  // Millisecond tick source; the frame rate patched at close is measured with it.
  using TickSource = std::function<uint32_t()>;

  CWriteAviFile();
  ~CWriteAviFile();
  CWriteAviFile(const CWriteAviFile&) = delete;
  CWriteAviFile& operator=(const CWriteAviFile&) = delete;

  // 1 to 255 characters; an existing file of that name is deleted at once.
  // 0 accepted, -1 refused (the kept path is unchanged).
  int SetFileName(const std::string& path);
  void SetMediaParam(int audioEnable, const AVI_AUDIO_DESC* audio, const AVI_VIDEO_DESC* video);
  // 1 started (or already running), -1 no path, -101 no memory for the
  // header, -103 the file could not be created or its header not written.
  int Start();
  // 0 written, -1 not written (no file, waiting for the first key frame,
  // empty frame, or the file would pass its size limit).
  int WriteVideoFrame(int keyFrame, const unsigned char* data, int len);
  // The same with the frame's stream time in milliseconds: a file whose
  // frames all carry one gets its frame rate from the first and last stamp.
  // arrivalMs, when known: when the frame came in from the camera (any
  // millisecond clock); a camera whose own time falls behind it (one under
  // load that stamps each picture a frame interval after the last, however
  // late it sends it) gets the rate of the time it took to record.
  int WriteVideoFrameAt(int keyFrame, const unsigned char* data, int len, int64_t stampMs, int64_t arrivalMs = -1);
  int WriteAudioFrame(const unsigned char* data, int len);
  // 1 when it was running and the file is complete, -1 when it was running
  // but the file could not be completed (a short write lost it earlier, or
  // the index, the header or the close failed), 0 when not running.
  int Stop();

  // What the recorder needs to split files before they grow too large.
  bool IsOpen() const { return m_record_fp != nullptr; }
  bool IsStarted() const { return m_running; }
  bool WouldExceedLimit(int chunkLen) const;
  uint64_t ProjectedFileBytes() const;  // file length if it were stopped now
  uint64_t MaxFileBytes() const { return m_maxFileBytes; }
  // Lowers the limit (tests, the recorder); it never rises past kMaxFileBytes.
  void SetMaxFileBytes(uint64_t bytes) { m_maxFileBytes = bytes < avi::kMaxFileBytes ? bytes : avi::kMaxFileBytes; }
  void SetTickSource(TickSource ticks) { m_ticks = std::move(ticks); }
  // Frames copied from another file rather than received live: the header
  // keeps the described frame rate, however long the copy took.
  void UseDescribedRate(bool on) { m_describedRate = on; }

 private:
  void InitAVIHeader();
  void UpdateAVIHeader();
  uint32_t EffectiveRate() const;
  bool WriteAVIIndex();
  bool WriteAVIHeader();
  int WriteChunk(uint32_t ckid, uint32_t flags, const unsigned char* pre, int preLen, const unsigned char* data,
                 int len);
  bool WriteBytes(const void* p, size_t n);
  void Forget();
  bool CloseFile();  // false when the close failed
  size_t HeaderBytes() const;

  std::string m_path;
  FILE* m_record_fp = nullptr;
  bool m_running = false;
  int m_audio_enable = 0;
  int m_videotype = 0;  // 0 MPEG-4, 1 H.264, 2 H.265
  int m_audiotype = 0;  // 0 G.711, 1 AAC
  AVI_VIDEO_DESC m_video{};
  AVI_AUDIO_DESC m_audio{};
  std::vector<uint8_t> m_header;  // AVI_FILE_HEADER_AV or AVI_FILE_HEADER_VIDEO
  std::vector<AVI_IDX1_ENTRY> m_index;
  uint32_t m_videoFrames = 0;
  uint64_t m_videoBytes = 0;  // chunk headers included
  uint32_t m_audioFrames = 0;
  uint64_t m_audioBytes = 0;
  uint64_t m_paddedBytes = 0;
  bool m_keySeen = false;
  uint32_t m_stampedFrames = 0;
  int64_t m_firstStampMs = 0;
  int64_t m_lastStampMs = 0;
  uint32_t m_arrivedFrames = 0;  // stamped frames that carried their arrival
  int64_t m_firstArrivalMs = 0;
  int64_t m_lastArrivalMs = 0;
  uint32_t m_startTick = 0;
  uint32_t m_stopTick = 0;
  uint64_t m_maxFileBytes = avi::kMaxFileBytes;
  TickSource m_ticks;
  bool m_describedRate = false;
};

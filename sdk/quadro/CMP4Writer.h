#pragma once
// MP4 record files on FFmpeg's mp4 muxer. Frames arrive as the pull client
// delivers them (Annex-B video, G.711 or AAC audio, millisecond stamps);
// G.711 is coded to AAC on the way, since MP4 takes no G.711. Frames are
// queued and muxed on the writer's own thread, so a slow disk never holds
// up the session's reader thread; opening and closing wait for the queue.
// The reader thread writes while the scheduler opens and closes: one mutex
// over the muxer.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/CFrameWriterQueue.h"
#include "sdk/quadro/IMP4Writer.h"

struct AVFormatContext;
struct AVPacket;
struct AVStream;
class CAacTranscoder;
namespace quadro {
class CAdtsToRaw;
}

class CMP4Writer : public IMP4Writer {
 public:
  CMP4Writer();
  ~CMP4Writer() override;
  CMP4Writer(const CMP4Writer&) = delete;
  CMP4Writer& operator=(const CMP4Writer&) = delete;

  long OpenWrite(const char* path, const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio) override;
  long WriteOneFrame(int video, const unsigned char* data, long len, int64_t ts, long flag) override;
  long CloseFile() override;
  long OpenRead(const char* path, _VIDEO_PARAM* video, _AUDIO_PARAM* audio) override;
  long GetAllTime(int* seconds) override;
  // Waits until every frame given so far has been muxed.
  void WaitWritten() { m_queue.Drain(); }

 private:
  // A timestamp stream: 32-bit wrap-around undone, then made relative to
  // the first frame of the file.
  struct Clock {
    bool seen = false;
    int64_t last = 0, offset = 0;
    int64_t Unwrap(int64_t raw);
  };

  void Mux(const BufferedFrame& f);  // on the writer thread
  bool AddVideoStream(const _VIDEO_PARAM& v);
  bool AddAudioStream(const _AUDIO_PARAM& a);
  bool WriteHeader(const unsigned char* keyFrame, long len);
  long WriteVideo(const unsigned char* data, long len, int64_t ms, bool key);
  long WriteAudio(const unsigned char* data, long len, int64_t ms);
  bool Mux(AVPacket* pkt, AVStream* st);
  bool MuxAudio(std::vector<AVPacket*>& packets);
  int64_t Relative(int64_t ms);
  void CloseWrite();
  void CloseRead();

  std::mutex m_lock;
  AVFormatContext* m_out = nullptr;
  AVFormatContext* m_in = nullptr;
  AVStream* m_video = nullptr;
  AVStream* m_audio = nullptr;
  int m_videoCodec = 0;  // AVCodecID
  int m_audioCodec = 0;
  int m_fps = 25;
  int m_sampleRate = 0;
  std::unique_ptr<CAacTranscoder> m_aac;
  std::unique_ptr<quadro::CAdtsToRaw> m_adts;  // AAC sources
  bool m_headerWritten = false;
  bool m_failed = false;
  Clock m_videoClock, m_audioClock;
  bool m_baseSet = false;
  int64_t m_base = 0;           // ms of the file's first frame
  int64_t m_lastVideoPts = -1;
  int64_t m_audioStartSamples = -1;
  std::string m_writePath;      // UTF-8, what FFmpeg writes
  std::string m_finalPath;      // UTF-8, renamed to at close; empty when the caller renames
  CFrameWriterQueue m_queue;     // last: its thread ends before the muxer state goes
};

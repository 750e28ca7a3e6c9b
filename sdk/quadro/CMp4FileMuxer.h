#pragma once
// One MP4 record file being written. Frames arrive as the pull client
// delivers them (Annex-B video, G.711 or AAC audio, millisecond stamps);
// G.711 is coded to AAC on the way, since MP4 takes no G.711. The file is
// fragmented (crash-safe) and written under "….tmp"; frames are queued and
// muxed on the file's own thread, from a bounded queue that drops to the
// next key frame when the disk falls behind.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/CFrameWriterQueue.h"
#include "sdk/media/MediaParam.h"

struct AVFormatContext;
struct AVPacket;
struct AVStream;
class CAacTranscoder;
namespace quadro {
class CAdtsToRaw;
}

class CMp4FileMuxer {
 public:
  // Millisecond clock the frames' arrival is read on (tests give their own).
  using TickSource = std::function<int64_t()>;
  explicit CMp4FileMuxer(TickSource ticks = nullptr);
  ~CMp4FileMuxer();  // writes what is queued and finishes the file
  CMp4FileMuxer(const CMp4FileMuxer&) = delete;
  CMp4FileMuxer& operator=(const CMp4FileMuxer&) = delete;

  // Creates the file. A path that does not end in ".tmp" is written under
  // path + ".tmp" and gets its name when finished. > 0 open.
  long Open(const char* path, const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio);
  // Queues one frame (never waits); -1 refused or dropped, kMp4FileFailed
  // once writing the file failed. ts is the decode time; the picture is
  // shown ptsOffsetMs later.
  long Queue(int video, const unsigned char* data, long len, int64_t ts, long flag, int ptsOffsetMs);
  // Writes what is queued and finishes the file on its own thread.
  void CloseInBackground();
  bool Closed() const { return m_queue.Finished(); }
  void Drain() { m_queue.Drain(); }
  void Hold(bool on) { m_queue.Hold(on); }

 private:
  // A timestamp stream: 32-bit wrap-around undone, then made relative to
  // the first frame of the file.
  struct Clock {
    bool seen = false;
    int64_t last = 0, offset = 0;
    int64_t Unwrap(int64_t raw);
  };

  // A media's time against the time its frames came in: a camera whose
  // clock falls behind by more than kMaxLagMs (one under load that stamps
  // each picture a frame interval after the last, however late it sends it)
  // is timed by arrival from then on, so the file lasts as long as it took
  // to record. Shorter lags (a late reader's burst, a busy moment) move
  // nothing.
  struct Pace {
    bool started = false;
    int64_t firstStamp = 0, firstTick = 0, shift = 0;
    int64_t Apply(int64_t stampMs, int64_t tickMs);
  };
  static constexpr int64_t kMaxLagMs = 2000;

  void Mux(const BufferedFrame& f);  // on the file's thread
  bool AddVideoStream(const _VIDEO_PARAM& v);
  bool AddAudioStream(const _AUDIO_PARAM& a);
  bool WriteHeader(const unsigned char* keyFrame, long len);
  long WriteVideo(const unsigned char* data, long len, int64_t ms, int ptsOffsetMs, bool key);
  long WriteAudio(const unsigned char* data, long len, int64_t ms);
  bool Mux(AVPacket* pkt, AVStream* st);
  bool MuxAudio(std::vector<AVPacket*>& packets);
  int64_t Relative(int64_t ms);
  void CloseWrite();
  // After a write that reached the disk whole: the file ends at a fragment.
  void NoteWholeEnd();
  void CutToWholeEnd();

  std::mutex m_lock;
  AVFormatContext* m_out = nullptr;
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
  Pace m_videoPace, m_audioPace;
  TickSource m_ticks;
  bool m_baseSet = false;
  int64_t m_base = 0;  // ms of the file's first frame
  int64_t m_lastVideoDts = -1;
  int64_t m_audioStartSamples = -1;
  int64_t m_audioOffsetMs = 0;  // audio placed against the picture when their clocks disagree
  static constexpr int64_t kMaxAudioSkewMs = 500;
  // Where the last whole fragment (or the header) ends; a file the disk
  // refused is cut back there, through a descriptor of its own that a
  // rename by the caller does not disturb.
  int64_t m_wholeEnd = 0;
  int m_cutFd = -1;
  std::string m_writePath;    // UTF-8, what FFmpeg writes
  std::string m_finalPath;    // UTF-8, renamed to at close; empty when the caller renames
  CFrameWriterQueue m_queue;  // last: its thread ends before the muxer state goes
};

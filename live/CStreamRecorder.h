#pragma once
// The recording half of a stream session: the strategy recording the record
// scheduler starts and stops (an AVI file through the recorder or an MP4
// file through the writer, split by length and by pauses of the stream),
// the pre-record buffer, and the operator's manual AVI recording.
//
// Threads: the scheduler calls StartRecord, CloseRecordFile and StopRecord
// from its own thread; frames come from the session's reader thread and from
// the pull client's data events on the UI thread; the AVI recorder reports
// a failed file on its writer thread (only flags are set there, and a failed
// manual recording is posted on through ManualRecordFailed). The record
// lock keeps an MP4 write or split from meeting a start or stop from another
// thread. The stream's own lock is taken inside the record lock (its
// parameters, its player's record mark), never the other way round.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>

#include "sdk/corda/ICordaCtrl.h"
#include "sdk/pulvex/StreamRecords.h"
#include "sdk/quadro/IMP4Writer.h"

class CCordaEvents;

// What a recorder needs of the stream it records; the stream session
// implements it.
class IRecordedStream {
 public:
  virtual ~IRecordedStream() = default;
  virtual long RecordedStreamId() const = 0;
  virtual int RecordedStreamType() const = 0;  // 0 sub, 1 main
  virtual bool StreamHasAudio() const = 0;
  // Runs with the stream's current parameters under its lock; a recorder
  // may fill in what the stream left open (a frame rate of 0).
  virtual void WithMediaParams(const std::function<void(_VIDEO_PARAM&, _AUDIO_PARAM&)>& use) = 0;
  // The record mark of the stream's main player.
  virtual void ShowRecordState(int on) = 0;
  // The operator's recording could not be written (the disk is full or
  // gone). Raised on the AVI recorder's writer thread: only a post to the
  // user-interface thread may happen here.
  virtual void ManualRecordFailed() = 0;
};

class CStreamRecorder {
 public:
  struct Clocks {
    std::function<int64_t()> ticks;      // milliseconds, monotonic
    std::function<std::tm()> localTime;  // names the MP4 files
  };
  // Takes ownership of both writers; either may be null.
  CStreamRecorder(IRecordedStream& stream, ICordaCtrl* avi, IMP4Writer* mp4, Clocks clocks);
  ~CStreamRecorder();
  CStreamRecorder(const CStreamRecorder&) = delete;
  CStreamRecorder& operator=(const CStreamRecorder&) = delete;

  // A new stream: its pre-record seconds and whether its audio is recorded.
  void SetStreamOptions(int preRecTime, int recAudio);

  // --- strategy recording (record scheduler thread)
  int SetRecAudio(int bRecAudio);
  int SetPreRecTime(int seconds, int bRecAudio);
  long StartRecord(long streamId, int duration, int fileLength, const char* saveFolder, int recordType, int preRecTime);
  int CloseRecordFile();
  int StopRecord();
  // True when the strategy recording has ended by itself: a write failed or
  // its next file could not be made. The recording flag stays set until the
  // scheduler stops it, which also clears this.
  bool RecordEnded() const { return m_bRecording && m_bRecordFailed; }
  // The MP4 file path for a folder; false (and out emptied) when it would
  // not fit in a 259-character path.
  bool MakeMp4FileName(const char* saveFolder, char* out, size_t outSize);
  int RenameTmpFile();

  // --- operator recording (AVI)
  long StartManualRecord(const char* saveFolder);
  int StopManualRecord();
  // True when the operator's recording has ended by itself (a write
  // failed); it stays marked as recording until StopManualRecord.
  bool ManualRecordEnded() const { return m_bManualRecord && m_bManualFailed; }

  // --- what the stream hands on
  // A frame of the session's reader: to the AVI recorder while it records
  // or buffers, to the MP4 file while one is recorded.
  void InputReadFrame(bool video, const BYTE* data, long len, const _FRAME_INFO& info);
  // A frame of the pull client's data events: to the AVI recorder once armed.
  void InputEventFrame(bool video, long streamId, const BYTE* data, long len, const BYTE* info, long infoLen);
  // The stream's parameters change: a running file ends before they do
  // (true when one did) and the recording goes on in a new file after.
  bool BreakForNewParams(long streamId, bool changed);
  void ResumeWithNewParams(long streamId, bool broken);
  // The stream ends: the AVI recorder lets go of it.
  void EndStream(long streamId);

  // --- state (the windows, the scheduler and the relay read it)
  ICordaCtrl* m_pCordaCtrl = nullptr;
  IMP4Writer* m_pMP4Writer = nullptr;
  std::atomic<int> m_nRecordType{0};  // 1 MP4, 0 AVI
  char m_szMp4File[260] = {};
  std::atomic<int> m_bRecording{0};
  std::atomic<int> m_bManualRecord{0};
  std::atomic<int> m_nRecBufTime{0};
  std::atomic<long> m_lFileId{0};
  static constexpr int64_t kStreamGapMs = 2000;

 private:
  void WriteMp4Frame(bool video, const BYTE* data, long len, const _FRAME_INFO& info);
  long OpenMp4File();
  void CloseMp4File();
  long BeginAviRecord(long streamId, const char* logOrigin);
  void ArmPreRecord();
  // The stream's parameters for the AVI recorder.
  void GiveAviParams(long streamId, bool withAudio, bool defaultFrameRate);

  IRecordedStream& m_stream;
  Clocks m_clocks;
  CCordaEvents* m_pCordaEvents = nullptr;
  int64_t m_nMp4OpenTick = 0;  // steady milliseconds; never wraps
  int64_t m_nLastMp4Tick = 0;  // arrival of the last frame for the MP4 file
  int m_bMp4WaitKey = 0;       // a pause ended the file: the next key frame opens one
  char m_szSavePath[1024] = {};
  std::atomic<int> m_bRecordFailed{0};
  std::atomic<int> m_bRecAudio{0};
  std::atomic<int> m_bRecArmed{0};
  std::atomic<int> m_nRecDuration{0};
  std::atomic<int> m_nFileLength{0};
  std::atomic<long> m_lManualFileId{0};
  std::atomic<int> m_bManualFailed{0};
  std::recursive_mutex m_csRecLock;
};

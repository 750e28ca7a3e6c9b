#pragma once
// A stream session: one live stream of one device, from the pull client to
// everything that consumes it (the player of a video window, a second player
// in the alarm-linkage window, the AVI recorder or the MP4 writer, a relay
// peer). It is also the pull client's event sink; every session sees the
// events of every stream and keeps those of its own stream id.
//
// Every device record owns two sessions (pRtspEvent1, pRtspEvent2). Video
// windows, the record scheduler and the relay borrow them.
//
// Threads: events, window binding and the operator's actions run on the UI
// thread; the reader thread hands frames on; the record scheduler calls the
// recording operations from its own thread while holding g_csDevInfo. The
// session lock guards the players, the relay session and the media
// parameters; the recorder's record lock (CStreamRecorder) keeps an MP4
// write or split from meeting a start or stop from another thread. Order:
// g_csDevInfo, then the record lock, then m_csLock (a recording reads the
// parameters and marks the player while it holds the record lock).
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>

#include "core/DeviceBlocks.h"
#include "live/CRelaySession.h"
#include "live/CStreamRecorder.h"
#include "sdk/corda/ICordaCtrl.h"
#include "sdk/flowen/IFlowenCtrl.h"
#include "sdk/pulvex/IPulvexCtrl.h"
#include "sdk/pulvex/StreamRecords.h"
#include "sdk/quadro/IMP4Writer.h"

class CRtspEvents : public kavo::_IPulvexCtrlEvents, private IRecordedStream {
 public:
  // The components a session creates; tests put fakes and clocks in place.
  struct Components {
    std::function<kavo::IFlowenCtrl*(QWidget* parent)> player;  // null result: no player
    std::function<ICordaCtrl*()> recorder;
    std::function<IMP4Writer*()> mp4;
    std::function<int64_t()> ticks;      // milliseconds, monotonic
    std::function<std::tm()> localTime;  // names the MP4 files
  };
  // Empty members fall back to the real components and clocks.
  static void SetComponents(Components components);

  CRtspEvents(QWidget* pRenderWnd, kavo::IPulvexCtrl* pPulvexCtrl);
  ~CRtspEvents() override;
  CRtspEvents(const CRtspEvents&) = delete;
  CRtspEvents& operator=(const CRtspEvents&) = delete;

  // --- events of the pull client (UI thread)
  void StatusNotify(long streamId, long code, const char* text, const BYTE* block) override;
  void MediaRecv(long streamId, long mediaType, const BYTE* param, long reserved) override;
  void VideoDataRecv(long streamId, const BYTE* data, long len, const BYTE* info, long infoLen) override;
  void AudioDataRecv(long streamId, const BYTE* data, long len, const BYTE* info, long infoLen) override;

  // --- the stream
  int SetStreamInfo(long streamId, int streamType, int preRecTime, int recAudio);
  int SetOnvifStreamInfo(const OnvifStreamInfo* profile);
  int StopAllThread();

  // --- window binding
  int SetMediaRenderMod(QWidget* pWnd, int bRender);
  int DisplayMediaStream(QWidget* pWnd, int bNew);
  int CreatMediaRenderCtrl();
  int SetupMpeg4Decoder();
  int SetupG711Decoder();
  int CreateAlarmPlayer2(QWidget* pWnd);
  int CloseAlarmPlayer2();
  int CloseAllDecoder();
  int ResizeRender();

  // --- recording (CStreamRecorder); the record scheduler calls these from its thread
  int SetRecAudio(int bRecAudio) { return m_Recorder.SetRecAudio(bRecAudio); }
  int SetPreRecTime(int seconds, int bRecAudio) { return m_Recorder.SetPreRecTime(seconds, bRecAudio); }
  long StartRecord(long streamId, int duration, int fileLength, const char* saveFolder, int recordType,
                   int preRecTime) {
    return m_Recorder.StartRecord(streamId, duration, fileLength, saveFolder, recordType, preRecTime);
  }
  int CloseRecordFile() { return m_Recorder.CloseRecordFile(); }
  int StopRecord() { return m_Recorder.StopRecord(); }
  bool RecordEnded() const { return m_Recorder.RecordEnded(); }
  bool MakeMp4FileName(const char* saveFolder, char* out, size_t outSize) {
    return m_Recorder.MakeMp4FileName(saveFolder, out, outSize);
  }
  int RenameTmpFile() { return m_Recorder.RenameTmpFile(); }
  long StartManualRecord(const char* saveFolder) { return m_Recorder.StartManualRecord(saveFolder); }
  int StopManualRecord() { return m_Recorder.StopManualRecord(); }
  bool ManualRecordEnded() const { return m_Recorder.ManualRecordEnded(); }

  // --- relay
  // Ends the relay (its peers are told why); a stream that stops ends it too.
  int CloseRelaySession(RelayEnd why = RelayEnd::StreamStopped);

  // --- pass-throughs to the players
  int SnapShot(const char* pathPrefix);
  int OpenSound();
  int CloseSound();
  int OpenAlarmWndSound();
  int CloseAlarmWndSound();
  int OpenMapWndSound();
  int CloseMapWndSound();
  int SetSpeakState(int state);
  int SetSpeakFlag(int flag);
  int SetFullDisp(int value);
  int SetShowLastFrame();
  int SetZoomMode(int mode);
  int VideoFlip();
  int ReleaseWithoutWait();

  bool HasMainPlayer() const;
  bool HasAlarmPlayer() const;
  bool ReaderRunning() const { return m_hRtspPoll.joinable(); }
  QWidget* RenderWnd() const { return m_pRenderWnd; }
  QWidget* AlarmWnd() const { return m_pAlarmWnd; }
  kavo::IFlowenCtrl* MainPlayer() const;

  // --- fields (the owners of the record read and set them)
  QPointer<QWidget> m_pRenderWnd;
  QPointer<QWidget> m_pAlarmWnd;
  kavo::IPulvexCtrl* m_pPulvexCtrl = nullptr;
  kavo::IFlowenCtrl* m_pMainPlayer = nullptr;
  kavo::IFlowenCtrl* m_pAlarmPlayer = nullptr;
  CRelaySession* m_pRelaySession = nullptr;
  std::atomic<int> m_bRelayActive{0};
  std::atomic<int> m_bRelayRequested{0};
  _VIDEO_PARAM m_VideoParam{};
  int m_nVideoParamLen = 0;
  _AUDIO_PARAM m_AudioParam{};
  int m_nAudioParamLen = 0;
  QRect m_rcRender;
  QRect m_rcAlarm;
  std::atomic<int> m_bRenderMedia{0};
  std::atomic<int> m_bRunPoll{0};
  std::atomic<int> m_bPollExited{1};
  std::thread m_hRtspPoll;
  std::atomic<int> m_bHaveAudio{0};
  std::atomic<int> m_nStreamType{-1};
  int m_nZoomMode = 0;
  int m_nSpeakState = 0;
  int m_nSpeakFlag = 0;
  int m_nSpeakTarget = 2;  // 2 main player; 1 the alarm player for the next talk-state change
  long m_nRenderId = 0;
  long m_nAlarmRenderId = 0;
  std::atomic<long> m_lStreamId{0};
  int m_nDevType = 1;
  char m_szDevId[260] = {};
  std::atomic<int> m_bDataRecv{0};
  int m_bOnvif = 0;
  OnvifStreamInfo m_OnvifProfile{};
  mutable std::recursive_mutex m_csLock;

  // The recording half of the session, and its state under the names the
  // windows, the record scheduler, the relay and the tests use.
  CStreamRecorder m_Recorder;
  ICordaCtrl* const& m_pCordaCtrl = m_Recorder.m_pCordaCtrl;
  IMP4Writer* const& m_pMP4Writer = m_Recorder.m_pMP4Writer;
  const char (&m_szMp4File)[260] = m_Recorder.m_szMp4File;
  std::atomic<int>& m_bRecording = m_Recorder.m_bRecording;
  std::atomic<int>& m_bManualRecord = m_Recorder.m_bManualRecord;
  std::atomic<int>& m_nRecBufTime = m_Recorder.m_nRecBufTime;
  std::atomic<long>& m_lFileId = m_Recorder.m_lFileId;

 private:
  static void RTSPDataPollThread(CRtspEvents* self);
  void PollLoop(BYTE* buffer);
  void HandFrame(bool video, const BYTE* data, long len, const _FRAME_INFO& info);
  // False for a video frame already handed on: the frames of the GOP that
  // went out as data events before the reader registered come again from
  // the reader, so that none is lost whichever path reaches the player first.
  bool IsNewVideoFrame(const BYTE* info, long infoLen);
  void StartReader(const char* origin);
  kavo::IFlowenCtrl* CreatePlayer(QWidget* parent, long* renderId);
  void DestroyPlayer(kavo::IFlowenCtrl*& player, long& renderId);
  int SwitchSound(kavo::IFlowenCtrl* player, long renderId, int on);

  // What the recorder reads of this stream.
  long RecordedStreamId() const override { return m_lStreamId; }
  int RecordedStreamType() const override { return m_nStreamType; }
  bool StreamHasAudio() const override { return m_bHaveAudio; }
  void WithMediaParams(const std::function<void(_VIDEO_PARAM&, _AUDIO_PARAM&)>& use) override;
  void ShowRecordState(int on) override;
  void ManualRecordFailed() override;

  double m_lastVideoTs = -1;  // m_csLock; decode time of the last frame handed on
};

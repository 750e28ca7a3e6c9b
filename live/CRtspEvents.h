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
// session lock guards the players and the relay session; the record lock
// keeps an MP4 write or split from meeting a start or stop from another
// thread. Order: g_csDevInfo, then m_csLock, then m_csRecLock.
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
#include "sdk/corda/ICordaCtrl.h"
#include "sdk/flowen/IFlowenCtrl.h"
#include "sdk/pulvex/IPulvexCtrl.h"
#include "sdk/pulvex/StreamRecords.h"
#include "sdk/quadro/IMP4Writer.h"

class CCordaEvents;

class CRtspEvents : public kavo::_IPulvexCtrlEvents {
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

  // --- strategy recording (record scheduler thread)
  int SetRecAudio(int bRecAudio);
  int SetPreRecTime(int seconds, int bRecAudio);
  long StartRecord(long streamId, int duration, int fileLength, const char* saveFolder, int recordType,
                   int preRecTime);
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
  ICordaCtrl* m_pCordaCtrl = nullptr;
  CCordaEvents* m_pCordaEvents = nullptr;
  kavo::IFlowenCtrl* m_pMainPlayer = nullptr;
  kavo::IFlowenCtrl* m_pAlarmPlayer = nullptr;
  CRelaySession* m_pRelaySession = nullptr;
  std::atomic<int> m_bRelayActive{0};
  std::atomic<int> m_bRelayRequested{0};
  _VIDEO_PARAM m_VideoParam{};
  int m_nVideoParamLen = 0;
  _AUDIO_PARAM m_AudioParam{};
  int m_nAudioParamLen = 0;
  IMP4Writer* m_pMP4Writer = nullptr;
  std::atomic<int> m_nRecordType{0};  // 1 MP4, 0 AVI
  int64_t m_nMp4OpenTick = 0;         // steady milliseconds; never wraps
  int64_t m_nLastMp4Tick = 0;         // arrival of the last frame for the MP4 file
  int m_bMp4WaitKey = 0;              // a pause ended the file: the next key frame opens one
  static constexpr int64_t kStreamGapMs = 2000;
  char m_szMp4File[260] = {};
  char m_szSavePath[1024] = {};
  QRect m_rcRender;
  QRect m_rcAlarm;
  std::atomic<int> m_bRenderMedia{0};
  std::atomic<int> m_bRunPoll{0};
  std::atomic<int> m_bPollExited{1};
  std::thread m_hRtspPoll;
  std::atomic<int> m_bHaveAudio{0};
  std::atomic<int> m_bRecording{0};
  std::atomic<int> m_bRecordFailed{0};
  std::atomic<int> m_bManualRecord{0};
  std::atomic<int> m_bRecAudio{0};
  std::atomic<int> m_bRecArmed{0};
  std::atomic<int> m_nRecBufTime{0};
  std::atomic<int> m_nStreamType{-1};
  int m_nZoomMode = 0;
  int m_nSpeakState = 0;
  int m_nSpeakFlag = 0;
  int m_nSpeakTarget = 2;  // 2 main player; 1 the alarm player for the next talk-state change
  long m_nRenderId = 0;
  long m_nAlarmRenderId = 0;
  std::atomic<long> m_lStreamId{0};
  std::atomic<int> m_nRecDuration{0};
  std::atomic<int> m_nFileLength{0};
  std::atomic<long> m_lFileId{0};
  int m_nDevType = 1;
  long m_lManualFileId = 0;
  char m_szDevId[260] = {};
  std::atomic<int> m_bDataRecv{0};
  int m_bOnvif = 0;
  OnvifStreamInfo m_OnvifProfile{};
  mutable std::recursive_mutex m_csLock;

 private:
  static void RTSPDataPollThread(CRtspEvents* self);
  void PollLoop(BYTE* buffer);
  void HandFrame(bool video, const BYTE* data, long len, const _FRAME_INFO& info);
  // False for a video frame already handed on: the frames of the GOP that
  // went out as data events before the reader registered come again from
  // the reader, so that none is lost whichever path reaches the player first.
  bool IsNewVideoFrame(const BYTE* info, long infoLen);
  void WriteMp4Frame(bool video, const BYTE* data, long len, const _FRAME_INFO& info);
  void StartReader(const char* origin);
  kavo::IFlowenCtrl* CreatePlayer(QWidget* parent, long* renderId);
  void DestroyPlayer(kavo::IFlowenCtrl*& player, long& renderId);
  void ApplyRecordState(int on);
  long OpenMp4File();
  void CloseMp4File();
  long BeginAviRecord(long streamId, const char* logOrigin);
  void ArmPreRecord();
  int SwitchSound(kavo::IFlowenCtrl* player, long renderId, int on);

  std::recursive_mutex m_csRecLock;
  double m_lastVideoTs = -1;  // m_csLock; decode time of the last frame handed on
};

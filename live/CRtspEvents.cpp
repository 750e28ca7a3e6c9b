#include "live/CRtspEvents.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/WindowMessages.h"
#include "live/CCordaEvents.h"
#include "live/CRelaySession.h"
#include "live/DevAlarm.h"
#include "live/ILiveHost.h"
#include "live/IRenderOwner.h"
#include "live/LiveMessages.h"
#include "sdk/corda/CCordaCtrl.h"
#include "sdk/flowen/CFlowenCtrl.h"
#include "sdk/quadro/CMP4Writer.h"
#include "sys/MsgTarget.h"
#include "sys/TextCodec.h"
#include "sys/ThreadAltStack.h"

using kavo::kMediaAudio;
using kavo::kMediaVideo;

namespace {

CRtspEvents::Components& Factory() {
  static CRtspEvents::Components components;
  return components;
}

int64_t NowTicks() {
  if (Factory().ticks) return Factory().ticks();
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::tm NowLocal() {
  if (Factory().localTime) return Factory().localTime();
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

void Sleep5ms() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

// The last (stream id, code) pair any session saw, for the whole program:
// every session receives every event, and only the first one acts. Alarms
// (code 7) repeat the pair for distinct alarms, so their block counts too.
struct LastStatus {
  bool valid = false;
  long streamId = 0;
  long code = 0;
  std::array<BYTE, sizeof(_DEV_ALARM_INFO)> block{};
};
LastStatus g_lastStatus;  // UI thread only

bool IsRepeatedStatus(long streamId, long code, const BYTE* block) {
  std::array<BYTE, sizeof(_DEV_ALARM_INFO)> bytes{};
  if (block) std::memcpy(bytes.data(), block, bytes.size());
  bool same = g_lastStatus.valid && g_lastStatus.streamId == streamId && g_lastStatus.code == code;
  if (same && code == kavo::kStatusAlarm) same = g_lastStatus.block == bytes;
  g_lastStatus = {true, streamId, code, bytes};
  return same;
}

bool IsConnectCode(long code) { return code == 5 || code == 6 || (code >= 63 && code <= 75); }

// 32-bit stream time of a frame, widened: the MP4 writer unwraps it.
int64_t Mp4Timestamp(const _FRAME_INFO& info) {
  const int64_t ms = static_cast<int64_t>(info.dTimestamp);
  return static_cast<int32_t>(static_cast<uint32_t>(ms & 0xFFFFFFFF));
}

const BYTE* Bytes(const void* p) { return static_cast<const BYTE*>(p); }

}  // namespace

void CRtspEvents::SetComponents(Components components) { Factory() = std::move(components); }

CRtspEvents::CRtspEvents(QWidget* pRenderWnd, kavo::IPulvexCtrl* pPulvexCtrl)
    : m_pRenderWnd(pRenderWnd), m_pPulvexCtrl(pPulvexCtrl) {
  m_pCordaCtrl = Factory().recorder ? Factory().recorder() : new CCordaCtrl();
  if (m_pCordaCtrl) {
    // Raised on the recorder's writer thread: only the flag is set here.
    m_pCordaEvents = new CCordaEvents([this](long fileId, long) {
      if (fileId > 0 && fileId == m_lFileId && m_bRecording && m_nRecordType != 1) m_bRecordFailed = 1;
    });
    m_pCordaCtrl->Advise(m_pCordaEvents);
  }
  m_pMP4Writer = Factory().mp4 ? Factory().mp4() : new CMP4Writer();
  if (pRenderWnd) m_rcRender = pRenderWnd->rect();
}

CRtspEvents::~CRtspEvents() {
  WriteLog(6, "CRtspEvents: Stop RTSP poll thread.");
  StopAllThread();
  WriteLog(6, "CRtspEvents: Close video & audio decoder");
  CloseAllDecoder();
  CloseAlarmPlayer2();
  if (m_pCordaCtrl && m_pCordaEvents) {
    WriteLog(6, "CRtspEvents: delete m_pCordaEvents");
    m_pCordaCtrl->Unadvise(m_pCordaEvents);
  }
  // The recorder first: its writer threads may be raising an event on the
  // sink (which reaches this session) until they have ended.
  WriteLog(6, "CRtspEvents: delete m_pCordaCtrl");
  delete m_pCordaCtrl;
  m_pCordaCtrl = nullptr;
  delete m_pCordaEvents;
  m_pCordaEvents = nullptr;
  {
    std::lock_guard<std::recursive_mutex> rec(m_csRecLock);
    delete m_pMP4Writer;
    m_pMP4Writer = nullptr;
  }
}

// ------------------------------------------------------------------ status

void CRtspEvents::StatusNotify(long streamId, long code, const char* text, const BYTE* block) {
  // The windows of this session's own stream show when its signal is lost,
  // whichever session goes on to report the state.
  const bool refused = code == kavo::kStatusAuthFailed;
  if (streamId > 0 && streamId == m_lStreamId && (code == 5 || code == 6 || code == 75 || refused)) {
    QWidget* render = m_bRenderMedia ? m_pRenderWnd.data() : nullptr;
    QWidget* alarm = HasAlarmPlayer() ? m_pAlarmWnd.data() : nullptr;
    for (QWidget* wnd : {render, alarm})
      if (IRenderOwner* owner = IRenderOwner::Of(wnd)) owner->SetSignalLost(code != 5, refused);
  }
  if (IsRepeatedStatus(streamId, code, block)) return;
  if (streamId <= 0) return;  // a free session's 0 would match every free record
  m_szDevId[0] = '\0';
  long loginStreamId = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (const DevInfo& dev : g_lstDevInfo) {
      if (dev.StreamId1 != streamId && dev.StreamId2 != streamId && dev.LoginStreamId != streamId) continue;
      kavo::CopyField(m_szDevId, dev.DevId);
      loginStreamId = dev.LoginStreamId;
      break;
    }
  }
  if (!m_szDevId[0]) return;
  ILiveHost* host = LiveHost();
  if (IsConnectCode(code)) {
    auto msg = std::make_unique<DevConnectStatusMsg>();
    msg->DevId = m_szDevId;
    msg->nCode = code;
    PostOwnedMessage(host->MainWnd(), WM_DEV_CONNECT_STATUS, static_cast<WPARAM>(code), std::move(msg));
  } else if (code == kavo::kStatusAlarm) {
    _DEV_ALARM_SRC key;
    std::memset(&key, 0, sizeof key);
    key.nKind = _DEV_ALARM_SRC::byDevId;
    kavo::CopyField(key.szDevId, m_szDevId);
    PostDevAlarm(host->MainWnd(), key, block, sizeof(_DEV_ALARM_INFO));
  } else if (code == kavo::kStatusPtzAnswer) {
    std::string gbk = kavo::Utf8ToGbk(text ? text : "");
    if (gbk.empty()) return;
    auto msg = std::make_unique<PtzResponseMsg>();
    msg->DevId = m_szDevId;
    msg->text = std::move(gbk);
    PostOwnedMessage(host->PtzPanel(), WM_PTZ_RESPONSE, 1, std::move(msg));
  } else if (code == kavo::kStatusChannelState) {
    auto msg = std::make_unique<LiveTextMsg>();
    msg->text = kavo::Utf8ToGbk(text ? text : "");
    PostOwnedMessage(host->MainWnd(), WM_AUX_RESPONSE_TEXT, static_cast<WPARAM>(loginStreamId), std::move(msg));
  }
}

// ------------------------------------------------------------------ media

void CRtspEvents::MediaRecv(long streamId, long mediaType, const BYTE* param, long) {
  if (streamId == 0 || streamId != m_lStreamId) return;
  WriteLog(6, "CRtspEvents::MediaRecv(): StreamId=%ld, MediaType=%lx", streamId, mediaType);
  if (mediaType != kavo::kMediaTypeParam || !param) return;
  _MEDIA_PARAM mp;
  std::memcpy(&mp, param, sizeof mp);
  if (strncmp(mp.szName, kavo::kMediaParamName, sizeof mp.szName) != 0) return;

  const bool videoChanged = std::memcmp(&mp.video, &m_VideoParam, sizeof mp.video) != 0 && m_VideoParam.nWidth != 0;
  const bool audioChanged = std::memcmp(&mp.audio, &m_AudioParam, sizeof mp.audio) != 0;
  const bool changed = videoChanged || audioChanged;
  if (audioChanged && m_AudioParam.nSampleRate != 0) {
    PostMessage(LiveHost()->MainWnd(), WM_TALK_PARAM_CHANGED, static_cast<WPARAM>(streamId), 0);
    WriteLog(6, "CRtspEvents::MediaRecv():Notify GUI audio parameter changed.StreamId=%ld, AudioParam=%.32s", streamId,
             mp.audio.szCodec);
  }
  const bool restart = m_bRecording && changed;
  if (restart) {
    WriteLog(6, "CRtspEvents::MediaRecv(): Stop record file, because the media param changed. FileId=%ld, StreamId=%ld",
             m_lFileId.load(), streamId);
    if (m_nRecordType == 1) {
      std::lock_guard<std::recursive_mutex> rec(m_csRecLock);
      CloseMp4File();
    } else if (m_pCordaCtrl) {
      m_pCordaCtrl->StopRecord(m_lFileId);
      m_pCordaCtrl->EndStream(streamId);
    }
  }

  if (mp.bHaveVideo) {
    {
      std::lock_guard<std::recursive_mutex> lock(m_csLock);
      m_VideoParam = mp.video;
      m_nVideoParamLen = sizeof(_VIDEO_PARAM);
      if (m_bOnvif) {
        // The profile only stands in for a size the stream does not tell:
        // a profile that says 1920x1080 over a 1280x720 stream must not
        // reach the recorder's headers.
        if (m_VideoParam.nWidth <= 0 || m_VideoParam.nHeight <= 0) {
          m_VideoParam.nWidth = m_OnvifProfile.width;
          m_VideoParam.nHeight = m_OnvifProfile.height;
        }
        if (m_VideoParam.nFrameRate == 0) m_VideoParam.nFrameRate = 25;
      }
    }
    WriteLog(6, "CRtspEvents::MediaRecv(): VideoParam=%.32s, stramId=%ld", m_VideoParam.szCodec, streamId);
    if (m_bRenderMedia) {
      if (!HasMainPlayer()) CreatMediaRenderCtrl();
      SetupMpeg4Decoder();
    } else if (!m_hRtspPoll.joinable()) {
      StartReader("CRtspEvents::MediaRecv()");
    }
  }

  m_bHaveAudio = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csLock);
    if (mp.bHaveAudio) {
      m_AudioParam = mp.audio;
      m_nAudioParamLen = sizeof(_AUDIO_PARAM);
    } else {
      std::memset(&m_AudioParam, 0, sizeof m_AudioParam);
      m_nAudioParamLen = 0;
    }
  }
  if (mp.bHaveAudio) {
    m_bHaveAudio = 1;
    WriteLog(6, "CRtspEvents::MediaRecv(): AudioParam=%.32s, stramId=%ld", m_AudioParam.szCodec, streamId);
    if (m_bRenderMedia) SetupG711Decoder();
  }

  if (restart) {
    // The file goes on with the new parameters (an MP4 file, like an AVI
    // file, cannot change them midway).
    long fileId = 0;
    if (m_nRecordType == 1) {
      std::lock_guard<std::recursive_mutex> rec(m_csRecLock);
      fileId = OpenMp4File();
    } else if (m_pCordaCtrl) {
      fileId = BeginAviRecord(streamId, "CRtspEvents::MediaRecv()");
    }
    if (fileId > 0) {
      m_lFileId = fileId;
      WriteLog(6,
               "CRtspEvents::MediaRecv(): begin record file success, because the media param changed. FileId=%ld, "
               "StreamId=%ld",
               fileId, streamId);
    } else {
      m_bRecording = 0;
      ApplyRecordState(0);
      WriteLog(6,
               "CRtspEvents::MediaRecv(): begin record file failed, because the media param changed. FileId=%ld, "
               "StreamId=%ld",
               fileId, streamId);
    }
  }
  if (m_nRecordType != 1 && m_pCordaCtrl && m_nRecBufTime > 0) ArmPreRecord();

  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  if (m_bRelayRequested && m_pRelaySession) {
    m_bRelayActive = 1;
    if (!m_pRelaySession->IsAnswered()) m_pRelaySession->SendMediaParam(&m_VideoParam, &m_AudioParam);
  }
}

// ------------------------------------------------------------------ data events

void CRtspEvents::VideoDataRecv(long streamId, const BYTE* data, long len, const BYTE* info, long infoLen) {
  // Only this session's own stream: another stream's frames must never reach
  // this session's players or recorder.
  if (streamId == 0 || streamId != m_lStreamId || !data || len <= 0) return;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csLock);
    if (!IsNewVideoFrame(info, infoLen)) return;
    if (m_bRenderMedia && m_pMainPlayer) m_pMainPlayer->InputData(kMediaVideo, m_nRenderId, data, len, info, infoLen);
    else if (m_pRenderWnd) m_pRenderWnd->update();
    if (m_pAlarmPlayer) m_pAlarmPlayer->InputData(kMediaVideo, m_nAlarmRenderId, data, len, info, infoLen);
    else if (m_pAlarmWnd) m_pAlarmWnd->update();
  }
  if (m_pCordaCtrl && m_bRecArmed)
    m_pCordaCtrl->InputVideoData(streamId, data, len, reinterpret_cast<const _FRAME_INFO*>(info), infoLen);
}

void CRtspEvents::AudioDataRecv(long streamId, const BYTE* data, long len, const BYTE* info, long infoLen) {
  if (streamId == 0 || streamId != m_lStreamId || !data || len <= 0) return;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csLock);
    if (m_bRenderMedia && m_pMainPlayer) m_pMainPlayer->InputData(kMediaAudio, m_nRenderId, data, len, info, infoLen);
    if (m_pAlarmPlayer) m_pAlarmPlayer->InputData(kMediaAudio, m_nAlarmRenderId, data, len, info, infoLen);
  }
  if (m_pCordaCtrl && m_bRecArmed && m_bRecAudio)
    m_pCordaCtrl->InputAudioData(streamId, data, len, reinterpret_cast<const _FRAME_INFO*>(info), infoLen);
}

// ------------------------------------------------------------------ reader thread

void CRtspEvents::StartReader(const char* origin) {
  if (m_hRtspPoll.joinable()) return;
  m_bRunPoll = 1;
  m_hRtspPoll = std::thread(&CRtspEvents::RTSPDataPollThread, this);
  WriteLog(6, "%s: StreamId = %ld, RTSPDataPollThread create.", origin, m_lStreamId.load());
}

void CRtspEvents::RTSPDataPollThread(CRtspEvents* self) {
  kavo::InstallThreadAltStack();
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[kavo::kFrameBufferSize]);
  if (!buffer) {
    WriteLog(3, "RTSPDataPollThread malloc memory exception!");
    return;
  }
  self->m_bPollExited = 0;
  const long id = self->m_lStreamId;
  long ret = self->m_pPulvexCtrl ? self->m_pPulvexCtrl->RegisterReader(id, id) : -1;
  WriteLog(6, "RTSPDataPollThread: PulvexCtrl register reader, ret=%ld, StreamId=ReaderId=%ld", ret, id);
  self->PollLoop(buffer.get());
  if (self->m_pPulvexCtrl) self->m_pPulvexCtrl->UnregisterReader(id, id);
  WriteLog(6, "RTSPDataPollThread: PulvexCtrl Unregister reader, StreamId=ReaderId=%ld", id);
  self->m_bPollExited = 1;
  WriteLog(6, "RTSPDataPollThread finish.");
}

void CRtspEvents::PollLoop(BYTE* buffer) {
  const long id = m_lStreamId;
  int videoFailed = 0, audioFailed = 0;
  int64_t lastVideo = NowTicks(), lastAlive = lastVideo;
  while (m_bRunPoll) {
    if (!m_pPulvexCtrl) {
      WriteLog(3, "pRtspEvent->m_pPulvexCtrl is NULL, streamId=%lx", id);
      Sleep5ms();
      continue;
    }
    int64_t now = NowTicks();
    if (now - lastAlive > 30000) {
      WriteLog(3, "RTSPDataPollThread Read Frame data , StreamId=%ld", id);
      lastAlive = now;
    }
    _FRAME_INFO info{};
    long len = kavo::kFrameBufferSize, infoLen = kavo::kFrameInfoSize;
    if (m_pPulvexCtrl->ReadVideoFrame(id, id, buffer, &len, reinterpret_cast<BYTE*>(&info), &infoLen) != 0 ||
        len < 1) {
      ++videoFailed;
      Sleep5ms();
    } else {
      videoFailed = 0;
      HandFrame(true, buffer, len, info);
      m_bDataRecv = 1;
      lastVideo = NowTicks();
    }
    if (m_bHaveAudio) {
      len = kavo::kFrameBufferSize;
      infoLen = kavo::kFrameInfoSize;
      if (m_pPulvexCtrl->ReadAudioFrame(id, id, buffer, &len, reinterpret_cast<BYTE*>(&info), &infoLen) != 0 ||
          len < 1) {
        ++audioFailed;
        Sleep5ms();
      } else {
        audioFailed = 0;
        HandFrame(false, buffer, len, info);
      }
    }
    now = NowTicks();
    if (now - lastVideo > 10000) {
      WriteLog(3,
               "RTSPDataPollThread Read Frame data failed. streamId=%ld,  ReadVideoFailedCount=%d "
               ",ReadAudioFailedCount=%d, bHaveAudio=%d",
               id, videoFailed, audioFailed, m_bHaveAudio.load());
      videoFailed = audioFailed = 0;
      lastVideo = now;
    }
  }
}

void CRtspEvents::HandFrame(bool video, const BYTE* data, long len, const _FRAME_INFO& info) {
  const long type = video ? kMediaVideo : kMediaAudio;
  const BYTE* infoBytes = Bytes(&info);
  {
    std::lock_guard<std::recursive_mutex> lock(m_csLock);
    if (video && !IsNewVideoFrame(infoBytes, kavo::kFrameInfoSize)) return;
    if (m_bRelayActive && m_pRelaySession) {
      if (!m_pRelaySession->IsAnswered()) m_pRelaySession->SendMediaParam(&m_VideoParam, &m_AudioParam);
      if (video) m_pRelaySession->SendVideoData(data, len, &info);
      else m_pRelaySession->SendAudioData(data, len, &info);
    }
    if (m_bRenderMedia && m_pMainPlayer)
      m_pMainPlayer->InputData(type, m_nRenderId, data, len, infoBytes, kavo::kFrameInfoSize);
    if (m_pAlarmPlayer) m_pAlarmPlayer->InputData(type, m_nAlarmRenderId, data, len, infoBytes, kavo::kFrameInfoSize);
  }
  const long id = m_lStreamId;
  // An armed pre-record needs the frames before any recording runs, or an
  // alarm recording would start without its pre-alarm seconds.
  const bool aviWanted = m_bManualRecord || (m_nRecordType != 1 && (m_bRecording || m_nRecBufTime > 0));
  if (aviWanted && m_pCordaCtrl && (m_bRecArmed || m_nRecBufTime > 0)) {
    if (video) m_pCordaCtrl->InputVideoData(id, data, len, &info, kavo::kFrameInfoSize);
    else if (m_bRecAudio) m_pCordaCtrl->InputAudioData(id, data, len, &info, kavo::kFrameInfoSize);
  }
  if (!m_bRecording || m_nRecordType != 1) return;
  std::lock_guard<std::recursive_mutex> rec(m_csRecLock);
  if (!m_bRecording || !m_pMP4Writer) return;  // stopped while we waited
  WriteMp4Frame(video, data, len, info);
}

// The MP4 side of a frame, under the record lock. A file ends at the first
// key frame past its length (0: no length), so that the next one starts
// with that key frame and no frame is lost; a pause of the stream over kStreamGapMs (an
// outage, a reconnect) ends it at once, and the next file starts at the
// next key frame under the name of that moment.
void CRtspEvents::WriteMp4Frame(bool video, const BYTE* data, long len, const _FRAME_INFO& info) {
  const long id = m_lStreamId;
  const int64_t now = NowTicks();
  const bool key = video && (info.nFlag & 1);
  const bool gap = m_nLastMp4Tick > 0 && now - m_nLastMp4Tick > kStreamGapMs;
  m_nLastMp4Tick = now;
  if (gap && !m_bMp4WaitKey) {
    WriteLog(6, "CRtspEvents: the stream paused, the MP4 file ends. StreamId=%ld", id);
    CloseRecordFile();
    m_bMp4WaitKey = 1;
  }
  long next = 1;
  if (m_bMp4WaitKey) {
    if (!key) return;
    m_bMp4WaitKey = 0;
    next = StartRecord(id, m_nRecDuration, m_nFileLength, m_szSavePath, m_nRecordType, m_nRecBufTime);
  } else if (key && m_nFileLength > 0 && now - m_nMp4OpenTick >= static_cast<int64_t>(m_nFileLength) * 1000) {
    CloseRecordFile();
    next = StartRecord(id, m_nRecDuration, m_nFileLength, m_szSavePath, m_nRecordType, m_nRecBufTime);
  }
  if (next <= 0 && !m_bRecordFailed) {
    // The next file could not be made (the folder is gone, the disk full):
    // the recording has ended, whatever the flag still says.
    WriteLog(3, "CRtspEvents: the next MP4 file cannot be created, the recording ends. StreamId=%ld", id);
    m_bRecordFailed = 1;
    return;
  }
  if (m_bRecordFailed || !m_pMP4Writer || !m_bRecording) return;
  if (m_pMP4Writer->WriteOneFrame(video ? 1 : 0, data, len, Mp4Timestamp(info), info.nFlag,
                                  video ? info.nPtsOffset : 0) == kMp4FileFailed) {
    // The disk refused the file: the recording has ended, and the scheduler
    // starts a new file once there is room again.
    WriteLog(3, "CRtspEvents: writing the MP4 file failed, the recording ends. StreamId=%ld", id);
    m_bRecordFailed = 1;
  }
}

bool CRtspEvents::IsNewVideoFrame(const BYTE* info, long infoLen) {
  if (!info || infoLen < kavo::kFrameInfoSize) return true;
  _FRAME_INFO fi;
  std::memcpy(&fi, info, sizeof fi);
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  if (fi.dTimestamp <= m_lastVideoTs) return false;
  m_lastVideoTs = fi.dTimestamp;
  return true;
}

// ------------------------------------------------------------------ stream

int CRtspEvents::SetStreamInfo(long streamId, int streamType, int preRecTime, int recAudio) {
  {
    std::lock_guard<std::recursive_mutex> lock(m_csLock);
    m_lastVideoTs = -1;  // a new stream's time starts again
  }
  m_lStreamId = streamId;
  m_nStreamType = streamType;
  m_nRecBufTime = preRecTime;
  m_bRecAudio = recAudio;
  return 0;
}

int CRtspEvents::SetOnvifStreamInfo(const OnvifStreamInfo* profile) {
  if (profile) std::memcpy(&m_OnvifProfile, profile, sizeof m_OnvifProfile);
  return 0;
}

int CRtspEvents::StopAllThread() {
  const long id = m_lStreamId;
  WriteLog(6, "CRtspEvents: Stop all thread, PulvexCtrl delete StreamId=%ld", id);
  if (m_pCordaCtrl) m_pCordaCtrl->EndStream(id);
  if (m_pPulvexCtrl && id) m_pPulvexCtrl->DeleteStream(id);
  m_bRunPoll = 0;
  m_bRelayActive = 0;
  // The reader still uses the stream id and the parameters: it ends first.
  if (m_hRtspPoll.joinable()) m_hRtspPoll.join();
  // Peers that watched the stream hear that it ended, rather than seeing a
  // picture that stands still.
  CloseRelaySession(RelayEnd::StreamStopped);
  {
    std::lock_guard<std::recursive_mutex> lock(m_csLock);
    std::memset(&m_VideoParam, 0, sizeof m_VideoParam);
    std::memset(&m_AudioParam, 0, sizeof m_AudioParam);
    m_nVideoParamLen = m_nAudioParamLen = 0;
  }
  m_lStreamId = 0;
  m_nStreamType = -1;
  m_bHaveAudio = 0;
  return 0;
}

// ------------------------------------------------------------------ players

kavo::IFlowenCtrl* CRtspEvents::MainPlayer() const {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  return m_pMainPlayer;
}

bool CRtspEvents::HasMainPlayer() const { return MainPlayer() != nullptr; }

bool CRtspEvents::HasAlarmPlayer() const {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  return m_pAlarmPlayer != nullptr;
}

kavo::IFlowenCtrl* CRtspEvents::CreatePlayer(QWidget* parent, long* renderId) {
  if (!parent) return nullptr;
  kavo::IFlowenCtrl* ctrl = Factory().player ? Factory().player(parent) : new kavo::CFlowenCtrl(parent);
  if (!ctrl) return nullptr;
  ctrl->SetDestroyNotify([this, ctrl] {
    // The render window took the player down with it.
    std::lock_guard<std::recursive_mutex> lock(m_csLock);
    if (m_pMainPlayer == ctrl) {
      m_pMainPlayer = nullptr;
      m_nRenderId = 0;
    }
    if (m_pAlarmPlayer == ctrl) {
      m_pAlarmPlayer = nullptr;
      m_nAlarmRenderId = 0;
    }
  });
  QWidget* wnd = ctrl->Window();
  wnd->setGeometry(parent->rect());
  wnd->show();
  *renderId = ctrl->OpenPlayer("TEST");
  ctrl->SetFullDisp(g_nFullDisp);
  return ctrl;
}

void CRtspEvents::DestroyPlayer(kavo::IFlowenCtrl*& player, long& renderId) {
  kavo::IFlowenCtrl* ctrl = nullptr;
  long id = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csLock);
    ctrl = player;
    id = renderId;
    player = nullptr;
    renderId = 0;
  }
  if (!ctrl) return;
  ctrl->SetDestroyNotify(nullptr);
  ctrl->CloseDecoder(kMediaVideo, id);
  ctrl->CloseDecoder(kMediaAudio, id);
  ctrl->ClosePlayer(id);
  delete ctrl->Window();
}

int CRtspEvents::CreatMediaRenderCtrl() {
  long renderId = 0;
  kavo::IFlowenCtrl* ctrl = CreatePlayer(m_pRenderWnd, &renderId);
  if (!ctrl) return -1;
  const long id = m_lStreamId;
  ctrl->SetZoomMode(renderId, m_nZoomMode);
  ctrl->SetShowLastFrame(g_nShowLastFrame);
  if (m_bRecording) ctrl->SetRecordState(id, 1);
  if (m_nSpeakFlag == 1) ctrl->SetSpeakState(id, 1);
  ctrl->SetBufferTick(g_nBufferTick);
  ctrl->SetBufferCount(g_nBufferCount);
  {
    std::lock_guard<std::recursive_mutex> lock(m_csLock);
    m_pMainPlayer = ctrl;
    m_nRenderId = renderId;
  }
  WriteLog(6, "CRtspEvents::CreatMediaRenderCtrl(): Create stream player,StreamId=%ld, RenderId=%ld", id, renderId);
  if (!m_hRtspPoll.joinable()) StartReader("CRtspEvents::CreatMediaRenderCtrl()");
  return 0;
}

int CRtspEvents::SetupMpeg4Decoder() {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  if (!m_pMainPlayer) return -1;
  if (m_VideoParam.nWidth == 0) m_VideoParam.nWidth = 1920;
  if (m_VideoParam.nHeight == 0) m_VideoParam.nHeight = 1080;
  if (m_VideoParam.nFrameRate == 0) m_VideoParam.nFrameRate = 25;
  long ret = m_pMainPlayer->SetupDecoder(kMediaVideo, m_nRenderId, Bytes(&m_VideoParam), m_nVideoParamLen);
  WriteLog(6, "CRtspEvents::SetupMpeg4Decoder():Setup video decoder, StreamId=%ld, RenderId=%ld, Ret=%ld",
           m_lStreamId.load(), m_nRenderId, ret);
  return static_cast<int>(ret);
}

int CRtspEvents::SetupG711Decoder() {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  if (!m_pMainPlayer) return -1;
  long ret = m_pMainPlayer->SetupDecoder(kMediaAudio, m_nRenderId, Bytes(&m_AudioParam), m_nAudioParamLen);
  WriteLog(6, "CRtspEvents::SetupG711Decoder():Setup audio decoder, StreamId=%ld, RenderId=%ld, Ret=%ld",
           m_lStreamId.load(), m_nRenderId, ret);
  return static_cast<int>(ret);
}

int CRtspEvents::CloseAllDecoder() {
  if (HasMainPlayer()) {
    DestroyPlayer(m_pMainPlayer, m_nRenderId);
    WriteLog(6, "CRtspEvents: CloseAllDecoder m_bRenderMedia=FALSE, streamid=%ld", m_lStreamId.load());
  }
  m_bRenderMedia = 0;
  return 0;
}

int CRtspEvents::SetMediaRenderMod(QWidget* pWnd, int bRender) {
  if (!bRender) {
    CloseAllDecoder();
    if (m_pRenderWnd && m_pRenderWnd != pWnd)
      if (IRenderOwner* owner = IRenderOwner::Of(m_pRenderWnd)) owner->ResetWatch();
  }
  m_bRenderMedia = bRender;
  m_pRenderWnd = pWnd;
  if (pWnd) m_rcRender = pWnd->rect();
  WriteLog(6, "CRtspEvents: SetMediaRenderMod m_bRenderMedia=%d, streamid=%ld", bRender, m_lStreamId.load());
  return 0;
}

int CRtspEvents::DisplayMediaStream(QWidget* pWnd, int bNew) {
  IRenderOwner* owner = IRenderOwner::Of(m_pRenderWnd);
  const bool boundToAlarm = owner && owner->IsAlarmWindow();
  if (bNew && owner && !boundToAlarm && m_pRenderWnd != pWnd) owner->ResetWatch();
  if (boundToAlarm) {
    // The alarm-linkage window keeps the picture with its own player.
    QWidget* alarmWnd = m_pRenderWnd;
    CloseAllDecoder();
    m_pRenderWnd = pWnd;
    if (pWnd) m_rcRender = pWnd->rect();
    CreatMediaRenderCtrl();
    SetupMpeg4Decoder();
    SetupG711Decoder();
    m_bRenderMedia = 1;
    CreateAlarmPlayer2(alarmWnd);
  } else {
    m_pRenderWnd = pWnd;
    if (pWnd) m_rcRender = pWnd->rect();
    kavo::IFlowenCtrl* player = MainPlayer();
    if (player && pWnd) {
      QWidget* wnd = player->Window();
      if (wnd->parentWidget() != pWnd) wnd->setParent(pWnd);
      wnd->setGeometry(pWnd->rect());
      wnd->show();
    } else {
      CreatMediaRenderCtrl();
      SetupMpeg4Decoder();
      SetupG711Decoder();
    }
    m_bRenderMedia = 1;
  }
  WriteLog(6, "CRtspEvents: DisplayMediaStream m_bRenderMedia=TRUE, streamid=%ld", m_lStreamId.load());
  return 0;
}

int CRtspEvents::CreateAlarmPlayer2(QWidget* pWnd) {
  if (HasAlarmPlayer() || !pWnd) return 0;
  m_pAlarmWnd = pWnd;
  m_rcAlarm = pWnd->rect();
  long renderId = 0;
  kavo::IFlowenCtrl* ctrl = CreatePlayer(pWnd, &renderId);
  if (!ctrl) return -1;
  const long id = m_lStreamId;
  ctrl->SetShowLastFrame(g_nShowLastFrame);
  if (m_bRecording) ctrl->SetRecordState(id, 1);
  WriteLog(6, "StreamId=%ld, Create alarm act player, RenderId=%ld", id, renderId);
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  if (m_nVideoParamLen > 0) {
    long ret = ctrl->SetupDecoder(kMediaVideo, renderId, Bytes(&m_VideoParam), m_nVideoParamLen);
    WriteLog(6, "Setup video decoder, StreamId=%ld, RenderId=%ld, Ret=%ld", id, renderId, ret);
  }
  if (m_nAudioParamLen > 0) {
    long ret = ctrl->SetupDecoder(kMediaAudio, renderId, Bytes(&m_AudioParam), m_nAudioParamLen);
    WriteLog(6, "Setup audio decoder, StreamId=%ld, RenderId=%ld, Ret=%ld", id, renderId, ret);
  }
  m_pAlarmPlayer = ctrl;
  m_nAlarmRenderId = renderId;
  return 0;
}

int CRtspEvents::CloseAlarmPlayer2() {
  DestroyPlayer(m_pAlarmPlayer, m_nAlarmRenderId);
  return 0;
}

int CRtspEvents::ResizeRender() {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  if (m_pMainPlayer && m_pRenderWnd) {
    m_rcRender = m_pRenderWnd->rect();
    m_pMainPlayer->Window()->setGeometry(m_rcRender);
  }
  if (m_pAlarmPlayer && m_pAlarmWnd) {
    m_rcAlarm = m_pAlarmWnd->rect();
    m_pAlarmPlayer->Window()->setGeometry(m_rcAlarm);
  }
  return 0;
}

// ------------------------------------------------------------------ strategy recording

void CRtspEvents::ApplyRecordState(int on) {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  if (m_pMainPlayer) m_pMainPlayer->SetRecordState(m_lStreamId, on);
}

void CRtspEvents::ArmPreRecord() {
  const long id = m_lStreamId;
  m_pCordaCtrl->BeginStream(id);
  m_pCordaCtrl->SetPreRecord(id, "", m_nRecBufTime, 0, 0);
  m_pCordaCtrl->SetVideoParam(id, &m_VideoParam);
  if (m_bHaveAudio && m_bRecAudio) m_pCordaCtrl->SetAudioParam(id, &m_AudioParam);
}

int CRtspEvents::SetRecAudio(int bRecAudio) {
  m_bRecAudio = bRecAudio;
  m_bRecArmed = 1;
  return 0;
}

int CRtspEvents::SetPreRecTime(int seconds, int bRecAudio) {
  WriteLog(6, "CRtspEvents::SetPreRecTime(): m_nRecBufTime=%d", seconds);
  m_nRecBufTime = seconds;
  m_bRecAudio = bRecAudio;
  if (m_pCordaCtrl && seconds > 0) ArmPreRecord();
  return 0;
}

bool CRtspEvents::MakeMp4FileName(const char* saveFolder, char* out, size_t outSize) {
  if (!out || outSize == 0) return false;
  out[0] = '\0';
  const std::tm tm = NowLocal();
  char name[64];
  std::snprintf(name, sizeof name, "%02d%02d%02d-%s-%d.mp4.tmp", tm.tm_hour, tm.tm_min, tm.tm_sec,
                (m_bRecAudio && m_bHaveAudio) ? "av" : "vv", m_nStreamType.load());
  std::string path = saveFolder ? saveFolder : "";
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  // A path that does not fit is refused, never cut to another name.
  if (path.size() > 259 || path.size() >= outSize) {
    WriteLog(3, "CRtspEvents::MakeMp4FileName(): the record folder is too long, streamid=%ld", m_lStreamId.load());
    return false;
  }
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

long CRtspEvents::OpenMp4File() {
  m_nMp4OpenTick = NowTicks();
  m_bMp4WaitKey = 0;  // the new file waits for its key frame itself
  if (!m_pMP4Writer || !MakeMp4FileName(m_szSavePath, m_szMp4File, sizeof m_szMp4File)) return 0;
  // Copies taken under the lock: the UI thread rewrites the parameters when
  // the stream announces new ones, and the writer reads them while it opens.
  _VIDEO_PARAM video{};
  _AUDIO_PARAM audio{};
  bool haveVideo = false, haveAudio = false;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csLock);
    haveVideo = m_VideoParam.szCodec[0] && m_VideoParam.nWidth > 0 && m_VideoParam.nHeight > 0;
    haveAudio = m_bHaveAudio && m_bRecAudio && m_AudioParam.szCodec[0];
    if (haveVideo) video = m_VideoParam;
    if (haveAudio) audio = m_AudioParam;
  }
  return m_pMP4Writer->OpenWrite(m_szMp4File, haveVideo ? &video : nullptr, haveAudio ? &audio : nullptr);
}

void CRtspEvents::CloseMp4File() {
  if (!m_pMP4Writer || !m_szMp4File[0]) return;
  m_pMP4Writer->CloseFile();
  RenameTmpFile();
}

int CRtspEvents::RenameTmpFile() {
  std::string tmp = m_szMp4File;
  const std::string suffix = ".tmp";
  if (tmp.size() <= suffix.size() || tmp.compare(tmp.size() - suffix.size(), suffix.size(), suffix) != 0) return -1;
  const std::string done = tmp.substr(0, tmp.size() - suffix.size());
  std::error_code ec;
  std::filesystem::rename(std::filesystem::u8path(kavo::GbkToUtf8(tmp)), std::filesystem::u8path(kavo::GbkToUtf8(done)),
                          ec);
  m_szMp4File[0] = '\0';
  return ec ? -1 : 0;
}

long CRtspEvents::BeginAviRecord(long streamId, const char* logOrigin) {
  const long id = m_lStreamId;
  m_pCordaCtrl->BeginStream(id);
  if (m_VideoParam.nFrameRate == 0) m_VideoParam.nFrameRate = 25;
  m_pCordaCtrl->SetVideoParam(id, &m_VideoParam);
  WriteLog(6, "%s: Corda set video param and begin stream, streamid=%ld", logOrigin, id);
  if (m_bRecAudio && m_bHaveAudio) {
    m_pCordaCtrl->SetAudioParam(id, &m_AudioParam);
    WriteLog(6, "%s: Corda set audio param and begin stream, streamid=%ld", logOrigin, id);
  }
  return m_pCordaCtrl->StartRecord(streamId, m_szSavePath, m_nRecBufTime, m_nRecDuration, m_nFileLength,
                                   2 - m_nStreamType);
}

long CRtspEvents::StartRecord(long streamId, int duration, int fileLength, const char* saveFolder, int recordType,
                              int preRecTime) {
  std::lock_guard<std::recursive_mutex> rec(m_csRecLock);
  m_bMp4WaitKey = 0;
  m_bRecordFailed = 0;
  m_nRecordType = recordType;
  m_nRecDuration = duration;
  m_nRecBufTime = preRecTime;
  m_nFileLength = fileLength;
  if (saveFolder != m_szSavePath) kavo::CopyField(m_szSavePath, saveFolder ? saveFolder : "");
  long result = 0;
  if (recordType == 1) result = OpenMp4File();
  else if (m_pCordaCtrl) result = BeginAviRecord(streamId, "CRtspEvents::StartRecord()");
  if (result <= 0) return result;
  m_lFileId = result;
  m_bRecording = 1;
  ApplyRecordState(1);
  return result;
}

int CRtspEvents::CloseRecordFile() {
  std::lock_guard<std::recursive_mutex> rec(m_csRecLock);
  if (m_nRecordType == 1) CloseMp4File();
  else if (m_pCordaCtrl) m_pCordaCtrl->StopRecord(m_lFileId);
  return 0;
}

int CRtspEvents::StopRecord() {
  std::lock_guard<std::recursive_mutex> rec(m_csRecLock);
  m_bRecArmed = 0;
  m_bRecAudio = 0;
  m_bRecording = 0;
  m_bRecordFailed = 0;
  m_nLastMp4Tick = 0;
  m_bMp4WaitKey = 0;
  if (m_nRecordType == 1) {
    CloseMp4File();
  } else if (m_pCordaCtrl) {
    m_pCordaCtrl->StopRecord(m_lFileId);
    if (m_nRecBufTime <= 0) m_pCordaCtrl->EndStream(m_lStreamId);
  }
  ApplyRecordState(0);
  return 0;
}

// ------------------------------------------------------------------ operator recording

long CRtspEvents::StartManualRecord(const char* saveFolder) {
  m_lManualFileId = 0;
  if (!m_pCordaCtrl) return 0;
  SetRecAudio(1);
  const long id = m_lStreamId;
  m_pCordaCtrl->BeginStream(id);
  m_pCordaCtrl->SetVideoParam(id, &m_VideoParam);
  WriteLog(6, "CRtspEvents::StartManualRecord(): Corda set video param and begin stream, streamid=%ld", id);
  if (m_bHaveAudio) {
    m_pCordaCtrl->SetAudioParam(id, &m_AudioParam);
    WriteLog(6, "CRtspEvents::StartManualRecord(): Corda set audio param and begin stream, streamid=%ld", id);
  }
  long result = m_pCordaCtrl->StartRecord(id, saveFolder ? saveFolder : "", 0, 2592000, 1800, 2 - m_nStreamType);
  if (result <= 0) return result;
  m_lManualFileId = result;
  m_bManualRecord = 1;
  ApplyRecordState(1);
  return result;
}

int CRtspEvents::StopManualRecord() {
  if (!m_pCordaCtrl || m_lManualFileId <= 0 || !m_bManualRecord) return 0;
  m_pCordaCtrl->StopRecord(m_lManualFileId);
  m_pCordaCtrl->EndStream(m_lStreamId);
  m_bManualRecord = 0;
  m_bRecArmed = 0;
  m_bRecAudio = 0;
  if (!m_bRecording) ApplyRecordState(0);
  return 0;
}

// ------------------------------------------------------------------ relay

int CRtspEvents::CloseRelaySession(RelayEnd why) {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  m_bRelayRequested = 0;
  if (m_pRelaySession) {
    m_pRelaySession->Close(why);
    delete m_pRelaySession;
    m_pRelaySession = nullptr;
  }
  m_bRelayActive = 0;
  return 0;
}

// ------------------------------------------------------------------ pass-throughs

int CRtspEvents::SnapShot(const char* pathPrefix) {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  if (!m_pMainPlayer) return -1;
  // The player says whether a picture was written.
  return m_pMainPlayer->SnapShot(m_nRenderId, g_nCapturePicFmt, pathPrefix) == 0 ? 0 : -1;
}

int CRtspEvents::SwitchSound(kavo::IFlowenCtrl* player, long renderId, int on) {
  return player ? static_cast<int>(player->SetSound(renderId, on)) : -1;
}

int CRtspEvents::OpenSound() {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  return SwitchSound(m_pMainPlayer, m_nRenderId, 1);
}

int CRtspEvents::CloseSound() {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  return SwitchSound(m_pMainPlayer, m_nRenderId, 0);
}

int CRtspEvents::OpenAlarmWndSound() {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  if (m_pAlarmPlayer) return SwitchSound(m_pAlarmPlayer, m_nAlarmRenderId, 1);
  return SwitchSound(m_pMainPlayer, m_nRenderId, 1);
}

int CRtspEvents::CloseAlarmWndSound() {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  if (m_pAlarmPlayer) return SwitchSound(m_pAlarmPlayer, m_nAlarmRenderId, 0);
  return SwitchSound(m_pMainPlayer, m_nRenderId, 0);
}

int CRtspEvents::OpenMapWndSound() {
  IRenderOwner* owner = IRenderOwner::Of(m_pRenderWnd);
  if (owner && owner->IsMapWindow()) return OpenSound();
  return OpenAlarmWndSound();
}

int CRtspEvents::CloseMapWndSound() {
  IRenderOwner* owner = IRenderOwner::Of(m_pRenderWnd);
  if (owner && owner->IsMapWindow()) return CloseSound();
  return CloseAlarmWndSound();
}

int CRtspEvents::SetSpeakState(int state) {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  m_nSpeakState = state;
  if (m_nSpeakTarget == 1 && m_pAlarmPlayer) m_pAlarmPlayer->SetSpeakState(m_lStreamId, state);
  else if (m_pMainPlayer) m_pMainPlayer->SetSpeakState(m_lStreamId, state);
  m_nSpeakTarget = 2;
  return 0;
}

int CRtspEvents::SetSpeakFlag(int flag) {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  m_nSpeakFlag = flag;
  if (m_pMainPlayer) m_pMainPlayer->SetSpeakState(m_lStreamId, flag);
  return 0;
}

int CRtspEvents::SetFullDisp(int value) {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  if (m_pMainPlayer) m_pMainPlayer->SetFullDisp(value);
  if (m_pAlarmPlayer) m_pAlarmPlayer->SetFullDisp(value);
  return 0;
}

int CRtspEvents::SetShowLastFrame() {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  if (m_pMainPlayer) m_pMainPlayer->SetShowLastFrame(g_nShowLastFrame);
  if (m_pAlarmPlayer) m_pAlarmPlayer->SetShowLastFrame(g_nShowLastFrame);
  return 0;
}

int CRtspEvents::SetZoomMode(int mode) {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  m_nZoomMode = mode;
  if (m_pMainPlayer) m_pMainPlayer->SetZoomMode(m_nRenderId, mode);
  return 0;
}

int CRtspEvents::VideoFlip() {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  if (m_pMainPlayer) m_pMainPlayer->Flip(m_lStreamId, 2);
  return 0;
}

int CRtspEvents::ReleaseWithoutWait() {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  if (m_pMainPlayer) m_pMainPlayer->ReleaseWithoutWait();
  return 0;
}

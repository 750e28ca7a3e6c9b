/*
 * Runs one live stream session: it takes the stream's parameters and frames and spreads them to as
 * many as two players, a recorder and an optional relay. SetStreamInfo names the stream; MediaRecv
 * stores its parameters, sets up the decoders and gets the reader thread going. Frames arrive by
 * event callbacks and by PollLoop, and a shared last timestamp lets a picture through once. The
 * reader and the callers meet at m_csLock, which covers changes to the parameters, player pointers
 * and relay. StopAllThread winds this down, joining the reader before it clears what the reader
 * uses.
 */
#include "live/CRtspEvents.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/WindowMessages.h"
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

// Built on first use and shared by the sessions of the whole program. An empty entry means the
// built-in part is used.
CRtspEvents::Components& Factory() {
  static CRtspEvents::Components components;
  return components;
}

// Looks the clock up at each call, so a replaced one takes effect in a running reader too. The
// steady clock does not jump when the system time is set, which the intervals in PollLoop rely on.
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
  // False until the first event, so the zeros below cannot pass for a status already seen.
  bool valid = false;
  long streamId = 0;
  long code = 0;
  std::array<BYTE, sizeof(_DEV_ALARM_INFO)> block{};
};
LastStatus g_lastStatus;  // UI thread only

bool IsRepeatedStatus(long streamId, long code, const BYTE* block) {
  std::array<BYTE, sizeof(_DEV_ALARM_INFO)> bytes{};
  // A block that is not null must hold at least sizeof(_DEV_ALARM_INFO) bytes, whatever the code.
  // A null one compares as zeros.
  if (block) std::memcpy(bytes.data(), block, bytes.size());
  bool same = g_lastStatus.valid && g_lastStatus.streamId == streamId && g_lastStatus.code == code;
  if (same && code == kavo::kStatusAlarm) same = g_lastStatus.block == bytes;
  // Stored whether or not it matched, so only an unbroken run is dropped: of (4,5), (4,5), (4,6),
  // (4,5) just the second counts as a repeat.
  g_lastStatus = {true, streamId, code, bytes};
  return same;
}

// The pull client's reason codes, each sent just before its offline report.
NoSignalReason ReasonOf(long code) {
  switch (code) {
    case kavo::kStatusAuthFailed: return NoSignalReason::kLoginRefused;
    case kavo::kStatusNotFound: return NoSignalReason::kStreamNotFound;
    case kavo::kStatusConnectionRefused: return NoSignalReason::kConnectionRefused;
    case kavo::kStatusNoAnswer: return NoSignalReason::kNoAnswer;
    case kavo::kStatusTransportRefused: return NoSignalReason::kTransportRefused;
    default: return NoSignalReason::kNone;
  }
}

bool IsConnectCode(long code) { return code == 5 || code == 6 || (code >= 63 && code <= 75); }

const BYTE* Bytes(const void* p) { return static_cast<const BYTE*>(p); }

}  // namespace

// The constructor takes the recorder and the MP4 writer from here, while the clocks and the player
// are looked up at each use. A call made after a session exists therefore changes that session
// only in part.
void CRtspEvents::SetComponents(Components components) { Factory() = std::move(components); }

CRtspEvents::CRtspEvents(QWidget* pRenderWnd, kavo::IPulvexCtrl* pPulvexCtrl)
    : m_pRenderWnd(pRenderWnd),
      m_pPulvexCtrl(pPulvexCtrl),
      m_Recorder(*this, Factory().recorder ? Factory().recorder() : new CCordaCtrl(),
                 Factory().mp4 ? Factory().mp4() : new CMP4Writer(), {NowTicks, NowLocal}) {
  if (pRenderWnd) m_rcRender = pRenderWnd->rect();
}

// The threads end before the players go, so that no frame is on its way to a player being
// destroyed. StopAllThread also zeroes the stream id, which the later log lines then show.
CRtspEvents::~CRtspEvents() {
  WriteLog(6, "CRtspEvents: Stop RTSP poll thread.");
  StopAllThread();
  WriteLog(6, "CRtspEvents: Close video & audio decoder");
  CloseAllDecoder();
  CloseAlarmPlayer2();
  // The recorder goes with its member, after this.
}

// ------------------------------------------------------------------ status

void CRtspEvents::StatusNotify(long streamId, long code, const char* text, const BYTE* block) {
  // The windows of this session's own stream show when its signal is lost,
  // whichever session goes on to report the state.
  const NoSignalReason reason = ReasonOf(code);
  // Code 5 clears the lost state, since SetSignalLost gets false for it; the other codes let
  // through here set it, with a reason if ReasonOf knows one.
  if (streamId > 0 && streamId == m_lStreamId &&
      (code == 5 || code == 6 || code == 75 || reason != NoSignalReason::kNone)) {
    // A window is told only while it shows this stream: the main one when rendering is on, the
    // alarm one when it has its own player.
    QWidget* render = m_bRenderMedia ? m_pRenderWnd.data() : nullptr;
    QWidget* alarm = HasAlarmPlayer() ? m_pAlarmWnd.data() : nullptr;
    for (QWidget* wnd : {render, alarm})
      if (IRenderOwner* owner = IRenderOwner::Of(wnd)) owner->SetSignalLost(code != 5, reason);
  }
  if (IsRepeatedStatus(streamId, code, block)) return;
  if (streamId <= 0) return;  // a free session's 0 would match every free record
  // Emptied first, so that an id missing from the list leaves it empty and the check after the
  // search ends the call.
  m_szDevId[0] = '\0';
  long loginStreamId = 0;
  {
    // The id and login stream are copied out under the list's lock, and the messages are posted
    // after it is released.
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (const DevInfo& dev : g_lstDevInfo) {
      // A device is found by its login stream as well as by either media stream, because a status
      // can come on any of the three.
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
    // The message is handed over with std::move, so nothing here may touch it after the post.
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
    // An answer with no text is not posted. The channel state below differs: it goes out even when
    // empty, and carries the login stream id.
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
  // Copied into a struct of its own, as the bytes may not be aligned for one. The name is then
  // checked before any other field is believed.
  std::memcpy(&mp, param, sizeof mp);
  if (strncmp(mp.szName, kavo::kMediaParamName, sizeof mp.szName) != 0) return;

  // While the kept width is 0, as before the first parameters, a difference in the video part does
  // not count as a change.
  const bool videoChanged = std::memcmp(&mp.video, &m_VideoParam, sizeof mp.video) != 0 && m_VideoParam.nWidth != 0;
  const bool audioChanged = std::memcmp(&mp.audio, &m_AudioParam, sizeof mp.audio) != 0;
  const bool changed = videoChanged || audioChanged;
  // A sample rate of 0 means there was no audio before, so the main window hears of a change and
  // not of the first parameters.
  if (audioChanged && m_AudioParam.nSampleRate != 0) {
    PostMessage(LiveHost()->MainWnd(), WM_TALK_PARAM_CHANGED, static_cast<WPARAM>(streamId), 0);
    WriteLog(6, "CRtspEvents::MediaRecv():Notify GUI audio parameter changed.StreamId=%ld, AudioParam=%.32s", streamId,
             mp.audio.szCodec);
  }
  // Called while the old parameters are still in place. Its answer is kept for
  // ResumeWithNewParams, which runs once the new ones are stored, so the two calls must stay on
  // either side of the update.
  const bool restart = m_Recorder.BreakForNewParams(streamId, changed);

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
    // With a picture wanted, creating the player also starts the reader. Without one the reader is
    // started directly, so the recorder and the relay still get frames.
    if (m_bRenderMedia) {
      if (!HasMainPlayer()) CreatMediaRenderCtrl();
      SetupMpeg4Decoder();
    } else if (!m_hRtspPoll.joinable()) {
      StartReader("CRtspEvents::MediaRecv()");
    }
  }

  // PollLoop tests this before each audio read, so audio stays off until the new parameters are
  // stored below.
  m_bHaveAudio = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csLock);
    if (mp.bHaveAudio) {
      m_AudioParam = mp.audio;
      m_nAudioParamLen = sizeof(_AUDIO_PARAM);
    } else {
      // Cleared rather than left, so a stream that lost its audio does not pass the old format on
      // to a player, the recorder or the relay.
      std::memset(&m_AudioParam, 0, sizeof m_AudioParam);
      m_nAudioParamLen = 0;
    }
  }
  if (mp.bHaveAudio) {
    m_bHaveAudio = 1;
    WriteLog(6, "CRtspEvents::MediaRecv(): AudioParam=%.32s, stramId=%ld", m_AudioParam.szCodec, streamId);
    if (m_bRenderMedia) SetupG711Decoder();
  }

  m_Recorder.ResumeWithNewParams(streamId, restart);

  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  // A relay that was asked for goes active here, when there are parameters to give it; HandFrame
  // sends it frames from then on.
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
    // The reader thread may deliver the same picture. Both paths ask IsNewVideoFrame, so the first
    // to arrive is used and the other ends here, before the players and the recorder.
    if (!IsNewVideoFrame(info, infoLen)) return;
    if (m_bRenderMedia && m_pMainPlayer) m_pMainPlayer->InputData(kMediaVideo, m_nRenderId, data, len, info, infoLen);
    else if (m_pRenderWnd) m_pRenderWnd->update();
    if (m_pAlarmPlayer) m_pAlarmPlayer->InputData(kMediaVideo, m_nAlarmRenderId, data, len, info, infoLen);
    else if (m_pAlarmWnd) m_pAlarmWnd->update();
  }
  // Outside m_csLock, so the time the recorder takes does not hold up the reader or the window
  // calls.
  m_Recorder.InputEventFrame(true, streamId, data, len, info, infoLen);
}

// Works as VideoDataRecv does, but without the timestamp test, which is kept for pictures alone,
// and without repainting a window that has no player.
void CRtspEvents::AudioDataRecv(long streamId, const BYTE* data, long len, const BYTE* info, long infoLen) {
  if (streamId == 0 || streamId != m_lStreamId || !data || len <= 0) return;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csLock);
    if (m_bRenderMedia && m_pMainPlayer) m_pMainPlayer->InputData(kMediaAudio, m_nRenderId, data, len, info, infoLen);
    if (m_pAlarmPlayer) m_pAlarmPlayer->InputData(kMediaAudio, m_nAlarmRenderId, data, len, info, infoLen);
  }
  m_Recorder.InputEventFrame(false, streamId, data, len, info, infoLen);
}

// ------------------------------------------------------------------ reader thread

void CRtspEvents::StartReader(const char* origin) {
  // A std::thread stays joinable until it is joined, even after its function has returned. A new
  // reader can therefore start only once StopAllThread has joined the last one.
  if (m_hRtspPoll.joinable()) return;
  // Set before the thread exists: PollLoop tests it first and would end at once on a 0.
  m_bRunPoll = 1;
  m_hRtspPoll = std::thread(&CRtspEvents::RTSPDataPollThread, this);
  WriteLog(6, "%s: StreamId = %ld, RTSPDataPollThread create.", origin, m_lStreamId.load());
}

void CRtspEvents::RTSPDataPollThread(CRtspEvents* self) {
  kavo::InstallThreadAltStack();
  // Allocated with nothrow because an exception that leaves a thread's function ends the whole
  // program; a failure is logged and only this reader ends.
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[kavo::kFrameBufferSize]);
  if (!buffer) {
    WriteLog(3, "RTSPDataPollThread malloc memory exception!");
    return;
  }
  self->m_bPollExited = 0;
  // Read once, so that registering and unregistering name the same stream even if the member
  // changes meanwhile. The id serves as the reader id too.
  const long id = self->m_lStreamId;
  long ret = self->m_pPulvexCtrl ? self->m_pPulvexCtrl->RegisterReader(id, id) : -1;
  WriteLog(6, "RTSPDataPollThread: PulvexCtrl register reader, ret=%ld, StreamId=ReaderId=%ld", ret, id);
  self->PollLoop(buffer.get());
  if (self->m_pPulvexCtrl) self->m_pPulvexCtrl->UnregisterReader(id, id);
  WriteLog(6, "RTSPDataPollThread: PulvexCtrl Unregister reader, StreamId=ReaderId=%ld", id);
  self->m_bPollExited = 1;
  WriteLog(6, "RTSPDataPollThread finish.");
}

// Reads video, then audio, into one buffer until m_bRunPoll is cleared. A frame has to be handed
// on before the next read overwrites it, and HandFrame returns only after its receivers were
// called.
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
    // A sign of life in the log about every 30 seconds, whether or not frames arrive.
    if (now - lastAlive > 30000) {
      WriteLog(3, "RTSPDataPollThread Read Frame data , StreamId=%ld", id);
      lastAlive = now;
    }
    _FRAME_INFO info{};
    // The lengths go in as the room available and come back as the size read, so both are set
    // again before the audio read.
    long len = kavo::kFrameBufferSize, infoLen = kavo::kFrameInfoSize;
    bool got = false;
    if (m_pPulvexCtrl->ReadVideoFrame(id, id, buffer, &len, reinterpret_cast<BYTE*>(&info), &infoLen) != 0 || len < 1) {
      ++videoFailed;
    } else {
      videoFailed = 0;
      got = true;
      HandFrame(true, buffer, len, info);
      m_bDataRecv = 1;
      lastVideo = NowTicks();
    }
    // Tested on each pass, since MediaRecv can turn audio on or off while the reader runs.
    if (m_bHaveAudio) {
      len = kavo::kFrameBufferSize;
      infoLen = kavo::kFrameInfoSize;
      if (m_pPulvexCtrl->ReadAudioFrame(id, id, buffer, &len, reinterpret_cast<BYTE*>(&info), &infoLen) != 0 ||
          len < 1) {
        ++audioFailed;
      } else {
        audioFailed = 0;
        got = true;
        HandFrame(false, buffer, len, info);
      }
    }
    // The reads wait for the stream's next frame themselves; a sleep after
    // one that found the other kind would hold the next picture back. Only a
    // pass that came back at once with nothing (no stream yet) sleeps.
    if (!got && NowTicks() - now < 2) Sleep5ms();
    now = NowTicks();
    // After 10 seconds without a picture this logs the failures in a row, then restarts the counts
    // and the wait. The next line comes 10 seconds later at the earliest, and reading goes on.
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
    // Held while the relay and the players take the frame. DestroyPlayer and CloseRelaySession
    // unhook their pointers under the same lock, so neither can vanish halfway through a call.
    std::lock_guard<std::recursive_mutex> lock(m_csLock);
    if (video && !IsNewVideoFrame(infoBytes, kavo::kFrameInfoSize)) return;
    if (m_bRelayActive && m_pRelaySession) {
      // The parameters are offered again before each frame until the peers have them, so that
      // frames do not come ahead of what is needed to decode them.
      if (!m_pRelaySession->IsAnswered()) m_pRelaySession->SendMediaParam(&m_VideoParam, &m_AudioParam);
      if (video) m_pRelaySession->SendVideoData(data, len, &info);
      else m_pRelaySession->SendAudioData(data, len, &info);
    }
    if (m_bRenderMedia && m_pMainPlayer)
      m_pMainPlayer->InputData(type, m_nRenderId, data, len, infoBytes, kavo::kFrameInfoSize);
    if (m_pAlarmPlayer) m_pAlarmPlayer->InputData(type, m_nAlarmRenderId, data, len, infoBytes, kavo::kFrameInfoSize);
  }
  m_Recorder.InputReadFrame(video, data, len, info);
}

bool CRtspEvents::IsNewVideoFrame(const BYTE* info, long infoLen) {
  // Without a complete info block there is no time to compare, so the frame is let through and the
  // last timestamp stays as it was.
  if (!info || infoLen < kavo::kFrameInfoSize) return true;
  _FRAME_INFO fi;
  std::memcpy(&fi, info, sizeof fi);
  // The callers hold this lock already; the mutex is recursive, so taking it again is allowed.
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  // Times must rise: of 40, 80, 80, 60 the first two pass and the others are dropped. A new stream
  // starts from -1, so a frame at time 0 passes.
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
  // Set after the timestamp is reset, because the callbacks take frames as soon as their id
  // matches this one.
  m_lStreamId = streamId;
  m_nStreamType = streamType;
  m_Recorder.SetStreamOptions(preRecTime, recAudio);
  return 0;
}

int CRtspEvents::SetOnvifStreamInfo(const OnvifStreamInfo* profile) {
  // A null profile leaves the earlier one in force. MediaRecv uses it only for an ONVIF stream
  // that gives no size.
  if (profile) std::memcpy(&m_OnvifProfile, profile, sizeof m_OnvifProfile);
  return 0;
}

// Must not be called on the reader thread, which cannot join itself, nor with m_csLock held: the
// reader may need that lock to finish its frame, and the join would then wait for ever.
int CRtspEvents::StopAllThread() {
  const long id = m_lStreamId;
  WriteLog(6, "CRtspEvents: Stop all thread, PulvexCtrl delete StreamId=%ld", id);
  // The recorder is told first, while the stream id and the parameters it may ask for are still
  // there.
  m_Recorder.EndStream(id);
  if (m_pPulvexCtrl && id) m_pPulvexCtrl->DeleteStream(id);
  m_bRunPoll = 0;
  m_bRelayActive = 0;
  // The reader still uses the stream id and the parameters: it ends first.
  if (m_hRtspPoll.joinable()) m_hRtspPoll.join();
  // Peers that watched the stream hear that it ended, rather than seeing a
  // picture that stands still.
  CloseRelaySession(RelayEnd::StreamStopped);
  {
    // The reader has been joined by now, so clearing the parameters cannot spoil a frame in
    // progress.
    std::lock_guard<std::recursive_mutex> lock(m_csLock);
    std::memset(&m_VideoParam, 0, sizeof m_VideoParam);
    std::memset(&m_AudioParam, 0, sizeof m_AudioParam);
    m_nVideoParamLen = m_nAudioParamLen = 0;
  }
  // With the id at 0 the media callbacks turn everything away, as they refuse id 0 and any id
  // other than this one.
  m_lStreamId = 0;
  m_nStreamType = -1;
  m_bHaveAudio = 0;
  return 0;
}

// ------------------------------------------------------------------ players

kavo::IFlowenCtrl* CRtspEvents::MainPlayer() const {
  // The lock covers reading the pointer, not what the caller does with it afterwards.
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  return m_pMainPlayer;
}

bool CRtspEvents::HasMainPlayer() const { return MainPlayer() != nullptr; }

bool CRtspEvents::HasAlarmPlayer() const {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  return m_pAlarmPlayer != nullptr;
}

// Makes and opens a player but does not store it. The callers finish its settings and then publish
// it under m_csLock, so the reader does not find it half prepared. Returns null when there is no
// parent window.
kavo::IFlowenCtrl* CRtspEvents::CreatePlayer(QWidget* parent, long* renderId) {
  if (!parent) return nullptr;
  kavo::IFlowenCtrl* ctrl = Factory().player ? Factory().player(parent) : new kavo::CFlowenCtrl(parent);
  if (!ctrl) return nullptr;
  // A Qt parent deletes its child widgets, so a player can go without DestroyPlayer. Both pointers
  // are compared because, at this point, it is not known which of them will hold ctrl.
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

// Takes the members by reference so it can empty them under the lock. The player is then closed
// outside the lock, when no frame can reach it any more. A null player is accepted and nothing is
// done.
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
  // Dropped first, as deleting the window below would otherwise call back into this session.
  ctrl->SetDestroyNotify(nullptr);
  ctrl->CloseDecoder(kMediaVideo, id);
  ctrl->CloseDecoder(kMediaAudio, id);
  ctrl->ClosePlayer(id);
  // Comes last, since the close calls above still go through the player.
  delete ctrl->Window();
}

int CRtspEvents::CreatMediaRenderCtrl() {
  long renderId = 0;
  kavo::IFlowenCtrl* ctrl = CreatePlayer(m_pRenderWnd, &renderId);
  if (!ctrl) return -1;
  const long id = m_lStreamId;
  ctrl->SetZoomMode(renderId, m_nZoomMode);
  ctrl->SetShowLastFrame(g_nShowLastFrame);
  // A new player knows nothing of a recording or a talk already under way, so the marks are given
  // to it again.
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
  // Started after the player is published, so the first frames read have somewhere to go.
  if (!m_hRtspPoll.joinable()) StartReader("CRtspEvents::CreatMediaRenderCtrl()");
  return 0;
}

int CRtspEvents::SetupMpeg4Decoder() {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  if (!m_pMainPlayer) return -1;
  // Fills what the stream left at 0, so 0x0 at 0 frames becomes 1920x1080 at 25. The values go
  // into the kept parameters themselves, not into a copy for the decoder.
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
  // Cleared even if there was no player, so frames and new parameters stop going to the main
  // window. The alarm player is left alone and keeps its picture.
  m_bRenderMedia = 0;
  return 0;
}

// Only turning rendering off acts on a player; turning it on records the window and the flag, and
// MediaRecv or DisplayMediaStream creates the player.
int CRtspEvents::SetMediaRenderMod(QWidget* pWnd, int bRender) {
  if (!bRender) {
    CloseAllDecoder();
    // The window being left gives up its watch, unless it is the same one that is passed in.
    if (m_pRenderWnd && m_pRenderWnd != pWnd)
      if (IRenderOwner* owner = IRenderOwner::Of(m_pRenderWnd)) owner->ResetWatch();
  }
  m_bRenderMedia = bRender;
  m_pRenderWnd = pWnd;
  if (pWnd) m_rcRender = pWnd->rect();
  WriteLog(6, "CRtspEvents: SetMediaRenderMod m_bRenderMedia=%d, streamid=%ld", bRender, m_lStreamId.load());
  return 0;
}

// Moves the picture to pWnd. If it was in an alarm window, that window gets a second player and
// the main one is made anew in pWnd; otherwise an existing player is carried over, or one is
// created if there is none.
int CRtspEvents::DisplayMediaStream(QWidget* pWnd, int bNew) {
  IRenderOwner* owner = IRenderOwner::Of(m_pRenderWnd);
  const bool boundToAlarm = owner && owner->IsAlarmWindow();
  if (bNew && owner && !boundToAlarm && m_pRenderWnd != pWnd) owner->ResetWatch();
  if (boundToAlarm) {
    // The alarm-linkage window keeps the picture with its own player.
    QWidget* alarmWnd = m_pRenderWnd;
    // This also clears m_bRenderMedia, which is why it is set again once the new player has its
    // decoders.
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
      // Moving the widget keeps the player and its decoders running. Qt hides a widget when its
      // parent changes, so the show() below is needed.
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
  // There is one alarm player at most: a second call reports success and leaves the first in its
  // window.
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
  // Held from the decoder setup until the player is published, so the parameters cannot change in
  // between and the reader's first frame finds the decoders set up.
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  // Length 0 means no parameters have come yet, and that decoder is then left out. No default size
  // is put in here, unlike in SetupMpeg4Decoder.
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

// ------------------------------------------------------------------ what the recorder reads

void CRtspEvents::WithMediaParams(const std::function<void(_VIDEO_PARAM&, _AUDIO_PARAM&)>& use) {
  // The callback runs with the lock held, so it sees both sets from one moment and may change
  // them. The references must not be kept after it returns.
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  use(m_VideoParam, m_AudioParam);
}

void CRtspEvents::ManualRecordFailed() {
  WriteLog(3, "CRtspEvents: the manual record file could not be written, the recording ends. StreamId=%ld",
           m_lStreamId.load());
  PostMessage(LiveHost()->MainWnd(), WM_MANUAL_RECORD_ENDED, static_cast<WPARAM>(m_lStreamId.load()), 0);
}

void CRtspEvents::ShowRecordState(int on) {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  if (m_pMainPlayer) m_pMainPlayer->SetRecordState(m_lStreamId, on);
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

// The callers hold m_csLock, so the player cannot be destroyed during the call. Without a player
// the result is -1.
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
  // The alarm window's own player is preferred; without one, the main player is what sounds there.
  if (m_pAlarmPlayer) return SwitchSound(m_pAlarmPlayer, m_nAlarmRenderId, 1);
  return SwitchSound(m_pMainPlayer, m_nRenderId, 1);
}

int CRtspEvents::CloseAlarmWndSound() {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  if (m_pAlarmPlayer) return SwitchSound(m_pAlarmPlayer, m_nAlarmRenderId, 0);
  return SwitchSound(m_pMainPlayer, m_nRenderId, 0);
}

// When the main picture is in a map window its player is switched directly; otherwise the choice
// is left to the alarm window's rule.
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
  // The target holds for one call: with 1 and an alarm player, this call marks the alarm player,
  // and the next goes to the main one unless the target is set again.
  if (m_nSpeakTarget == 1 && m_pAlarmPlayer) m_pAlarmPlayer->SetSpeakState(m_lStreamId, state);
  else if (m_pMainPlayer) m_pMainPlayer->SetSpeakState(m_lStreamId, state);
  m_nSpeakTarget = 2;
  return 0;
}

int CRtspEvents::SetSpeakFlag(int flag) {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  // Kept so that CreatMediaRenderCtrl can mark a player made later; it does so when the flag is 1.
  m_nSpeakFlag = flag;
  if (m_pMainPlayer) m_pMainPlayer->SetSpeakState(m_lStreamId, flag);
  return 0;
}

int CRtspEvents::SetFullDisp(int value) {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  // The value is not stored here: a player made later takes g_nFullDisp instead.
  if (m_pMainPlayer) m_pMainPlayer->SetFullDisp(value);
  if (m_pAlarmPlayer) m_pAlarmPlayer->SetFullDisp(value);
  return 0;
}

// Passes the global setting to the players that exist, so the global has to be changed before this
// call.
int CRtspEvents::SetShowLastFrame() {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  if (m_pMainPlayer) m_pMainPlayer->SetShowLastFrame(g_nShowLastFrame);
  if (m_pAlarmPlayer) m_pAlarmPlayer->SetShowLastFrame(g_nShowLastFrame);
  return 0;
}

int CRtspEvents::SetZoomMode(int mode) {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  // Kept even without a player, as CreatMediaRenderCtrl applies it to the next main one. The alarm
  // player is not given it.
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

// The watching half of the video window: opening, sharing, stopping and
// switching the streams of a device, and the platform streams.
#include "live/CVideoWnd.h"

#include <QTimer>

#include <cstring>
#include <memory>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/NetProbe.h"
#include "core/Settings.h"
#include "live/CRtspEvents.h"
#include "live/CVideoManagerDlg.h"
#include "live/CVssPlayer.h"
#include "live/ILiveHost.h"
#include "live/StreamUrl.h"
#include "sdk/pulvex/IPulvexCtrl.h"
#include "sdk/vistel/IVistel.h"
#include "sys/PeerCall.h"
#include "sys/SysLog.h"
#include "sys/TextCodec.h"

namespace {

// The read is bounded by the field size, so a field filled to its last byte is still read
// correctly. "cif" stands for the sub stream; AddWatch takes any other text, including none, as
// the main stream.
std::string SuffixOf(const DevInfo& d) { return std::string(d.Resolution, strnlen(d.Resolution, sizeof d.Resolution)); }
std::string AlarmSuffixOf(const DevInfo& d) {
  return std::string(d.CurResolution, strnlen(d.CurResolution, sizeof d.CurResolution));
}

constexpr int kOnvifLoginRefused = -99;

// Returns a reference so that callers can set or clear the id in the device record. Any slot other
// than 1 means the second session.
int32_t& StreamIdOf(DevInfo* R, int slot) { return slot == 1 ? R->StreamId1 : R->StreamId2; }

// A session that carries a stream others still use: a strategy recording,
// a relay peer or the alarm-linkage window.
bool StreamInUse(CRtspEvents* S) { return S->m_bRecording || S->m_bRelayActive || S->HasAlarmPlayer(); }

// The ONVIF profile of the wanted stream (profile 1 for the sub stream)
// as the stored information holds it; an empty address when it has none.
OnvifStreamInfo StoredOnvifProfile(const DevInfo& R, bool sub) {
  OnvifStreamInfo out;
  // Zeroed beforehand so that the address reads as empty if the lookup fills nothing in; callers
  // test URI[0] to tell whether the camera must be asked.
  std::memset(&out, 0, sizeof out);
  GetOnvifProfile(R.OnvifDevInfo, sub ? 1 : 0, &out);
  return out;
}

// A camera that did not tell its streams is asked again this much later.
constexpr int kCameraRetryMs = 15000;

// What the camera told with one login belongs to the records of that login.
void StoreOnvifInfo(const DevInfo& asked, const OnvifDevInfoBlock& block) {
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  // Several records can share one camera address and login. All of them receive the answer, so
  // opening the next one finds its addresses without asking again.
  for (DevInfo& dev : g_lstDevInfo)
    if (dev.OnvifDev == 1 && std::strcmp(dev.OnvifSerAddr, asked.OnvifSerAddr) == 0 &&
        std::strcmp(dev.LoginName, asked.LoginName) == 0 && std::strcmp(dev.LoginPsw, asked.LoginPsw) == 0)
      std::memcpy(dev.OnvifDevInfo, &block, kOnvifDevInfoSize);
}

}  // namespace

const char* CVideoWnd::SlotName(int slot) { return slot == 1 ? "RtspEvent1" : "RtspEvent2"; }

// Gives two lower-case digits per byte, high half first: the bytes 15 and 160 become "0fa0". A
// null pointer or a length of zero or less gives an empty string.
std::string BytesToHexString(const unsigned char* bytes, int length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; bytes && i < length; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  return out;
}

// The window holds only a copy of the device, while the sessions hang on the list's record, so it
// is looked up by name and id each time. Null means that the device has left the list; the pointer
// is good only as long as the entry stays there.
DevInfo* CVideoWnd::FindRecord() const {
  for (DevInfo& dev : g_lstDevInfo)
    if (std::strcmp(dev.DevName, m_DevInfo.DevName) == 0 && std::strcmp(dev.DevId, m_DevInfo.DevId) == 0) return &dev;
  return nullptr;
}

bool CVideoWnd::ManualRecEnded() const {
  if (!m_bManualRecord) return false;
  const DevInfo* R = FindRecord();
  if (!R) return false;
  // The recording may run in either session, so one of them reporting its end is enough.
  for (CRtspEvents* S : {R->pRtspEvent1, R->pRtspEvent2})
    if (S && S->ManualRecordEnded()) return true;
  return false;
}

CRtspEvents* CVideoWnd::RenderingSession() const {
  if (!m_bWatching) return nullptr;
  const DevInfo* R = FindRecord();
  if (!R) return nullptr;
  for (CRtspEvents* S : {R->pRtspEvent1, R->pRtspEvent2})
    if (S && S->m_bRenderMedia && S->RenderWnd() == m_pRenderArea) return S;
  return nullptr;
}

// Attaches the window to a stream that is already running; no new stream is requested, so the
// device sees no second connection.
void CVideoWnd::ShowSession(CRtspEvents* S, int slot, const char* logPrefix) {
  WriteLog(6, "%sCVideoWnd::AddWatch(): %s open media render. DevName=%s", logPrefix, SlotName(slot),
           m_DevInfo.DevName);
  S->DisplayMediaStream(m_pRenderArea, 0);
  S->SetZoomMode(m_nZoomMode);
}

// A busy session is made free for a new stream only when nothing else
// needs its stream; the pull stream is never left running unowned.
bool CVideoWnd::FreeForOpen(DevInfo* R, CRtspEvents* S, int slot) {
  // Returns true once the session carries no stream. An id of 0 means that it is already free.
  if (S->m_lStreamId == 0) return true;
  if (StreamInUse(S)) {
    WriteLog(3, "CVideoWnd::AddWatch(): %s carries a stream in use, open refused. DevName=%s", SlotName(slot),
             R->DevName);
    return false;
  }
  if (S->HasMainPlayer()) {
    // The picture may belong to another window. That window is reset, or it would go on claiming
    // to watch a stream that is about to end.
    if (IRenderOwner* owner = IRenderOwner::Of(S->RenderWnd()))
      if (owner != this) owner->ResetWatch();
    S->CloseAllDecoder();
  }
  S->StopAllThread();
  // The record's id is cleared only after the threads have stopped, so the slot does not look free
  // while its stream is still running.
  StreamIdOf(R, slot) = 0;
  return true;
}

// Frees the session, finds the address, prepares rendering and then asks for the stream. Null
// means refused or failed, and AddWatch turns that into -1.
CRtspEvents* CVideoWnd::OpenStream(DevInfo* R, CRtspEvents* S, int slot, int wanted, const std::string& suffix,
                                   bool clearData, const char* logPrefix) {
  if (!FreeForOpen(R, S, slot)) return nullptr;
  kavo::IPulvexCtrl* pulvex = S->m_pPulvexCtrl;
  StreamTarget target;
  // An ONVIF camera is opened with the address it told earlier; other devices get theirs built
  // from the record and the suffix.
  if (R->OnvifDev == 1) {
    const OnvifStreamInfo profile = StoredOnvifProfile(*R, suffix == "cif");
    S->SetOnvifStreamInfo(&profile);
    target.url.assign(profile.URI, strnlen(profile.URI, sizeof profile.URI));
  } else {
    target = BuildStreamUrl(*R, suffix);
  }
  S->SetZoomMode(m_nZoomMode);
  // Rendering is turned on before the stream is requested and taken back below if the request
  // fails.
  S->SetMediaRenderMod(m_pRenderArea, 1);
  if (clearData) S->m_bDataRecv = 0;
  long id = 0;
  // Without a control the id stays 0 and takes the same failure path as a refused stream.
  if (pulvex) {
    if (target.bySerial)
      id = pulvex->AddStreamBySerial(R->DevSN, static_cast<uint16_t>(R->VideoPort), target.name.c_str(), R->LoginName,
                                     R->LoginPsw, R->RtpOverRtsp);
    else id = pulvex->AddStream(PullUrlOf(target).c_str(), R->LoginName, R->LoginPsw, R->RtpOverRtsp);
  }
  // Log lines get this form, with the login removed, while the control above receives the full
  // address.
  const std::string shown = kavo::RedactUrlCredentials(target.bySerial ? target.name : target.url);
  if (id <= 0) {
    // Nothing to show: the session stays free and the window is not watching.
    S->SetMediaRenderMod(m_pRenderArea, 0);
    WriteLog(3, "%sCVideoWnd::AddWatch(): open stream failed, Url=%s, DevName=%s", logPrefix, shown.c_str(),
             R->DevName);
    return nullptr;
  }
  // The id is noted both in the device record and in the session; the release paths clear the
  // record's copy once the stream has really stopped.
  StreamIdOf(R, slot) = static_cast<int32_t>(id);
  S->SetStreamInfo(id, wanted, 0, 0);
  S->m_nDevType = R->DevType;
  WriteLog(6, "%sCVideoWnd::AddWatch(): Add a surveillance stream, Url=%s, DevName=%s, p%s set StreamId=%ld", logPrefix,
           shown.c_str(), R->DevName, SlotName(slot), id);
  return S;
}

// Returns 0 when the window shows the device or waits for its camera, and -1 when it cannot. It
// tries in turn to share a session already on show, to use one kept open by a recording, and to
// open a new stream; the first that fits wins.
int CVideoWnd::AddWatch(DevInfo* pDev, int bKeep) {
  if (!pDev || !pDev->pRtspEvent1 || !pDev->pRtspEvent2) return -1;
  ILiveHost* host = LiveHost();
  // A device reached by stream name through the server cannot be opened without its serial number,
  // so it is refused before the window is touched.
  if (host->LoginThroughServer() && pDev->VisitMod == VISIT_STREAM_NAME && !pDev->DevSN[0]) return -1;
  // The caller's record may be this window's own copy, which clearing reuses.
  const std::string X = SuffixOf(*pDev);
  DevInfo* R = nullptr;
  for (DevInfo& dev : g_lstDevInfo)
    if (std::strcmp(dev.DevName, pDev->DevName) == 0 && std::strcmp(dev.DevId, pDev->DevId) == 0) {
      R = &dev;
      break;
    }
  if (!R) {
    // A device no longer in the list opens nothing and is not watched.
    WriteLog(3, "CVideoWnd::AddWatch(): the device is not in the device list, DevName=%s", pDev->DevName);
    return -1;
  }
  // Comes after the lookup, so a device missing from the list leaves the present picture alone. It
  // comes before the search for a session, so that what this window held is released and can be
  // used again.
  if (IsBusy() && !bKeep) {
    StopVssWatch();
    ClearWatchInfo();
  }
  // An ONVIF camera tells its stream addresses when asked; the window waits
  // for the answer and the rest of the program goes on.
  if (R->OnvifDev == 1 && !StoredOnvifProfile(*R, X == "cif").URI[0]) return AwaitCamera(*R, X);
  // 0 is the sub stream and 1 the main stream, the same numbers that the sessions keep in
  // m_nStreamType.
  const int W = X == "cif" ? 0 : 1;
  R->CurStreamType = W;
  // Entry 0 is a filler, so the index equals the slot number used by SlotName and StreamIdOf.
  CRtspEvents* e[3] = {nullptr, R->pRtspEvent1, R->pRtspEvent2};
  bool shown = false;

  // Already open with this suffix: share the session.
  if (R->IsWatching && (X == SuffixOf(*R) || X == AlarmSuffixOf(*R))) {
    for (int slot = 1; slot <= 2 && !shown; ++slot) {
      CRtspEvents* S = e[slot];
      // A session can be shared only if it carries a stream and that stream is of the wanted type.
      if (S->m_lStreamId == 0 || S->m_nStreamType != W) continue;
      if (!m_bAlarmWnd) {
        // The owner may be something other than a video window, in which case the cast gives null.
        // Talk in another ordinary window showing this session is ended before the session is
        // displayed here.
        auto* other = dynamic_cast<CVideoWnd*>(IRenderOwner::Of(S->RenderWnd()));
        if (other && other != this && !other->IsAlarmWindow() && other->m_bTalkOn) {
          other->SwitchSpeak();
          host->SetToolbarFace(ToolbarButton::Talk, 177, 0);
        }
        S->DisplayMediaStream(m_pRenderArea, !bKeep);
      } else {
        S->CreateAlarmPlayer2(m_pRenderArea);
        kavo::CopyField(R->CurResolution, X);
      }
      shown = true;
    }
    // Neither session carries that type (another window shows the device's
    // other stream): open it below like any other.
  }
  if (!shown && R->IsRecording) {
    const int slot = e[1]->m_bRecording ? 1 : 2;
    if (R->DevType == DEV_TYPE_IPC || R->DevType == DEV_TYPE_NVR) {
      // If the recorded type is the wanted one, the recording's session is shown. Otherwise the
      // other session serves: with the main stream recorded in session 1 and "cif" wanted, session
      // 1 has a type set, so session 2 is used and the recording goes on.
      if (W == R->CurRecStreamType) {
        ShowSession(e[slot], slot, " ");
        shown = true;
      } else {
        const int open = e[1]->m_nStreamType == -1 ? 1 : 2;
        if (e[open]->m_lStreamId && e[open]->m_nStreamType == W) ShowSession(e[open], open, " ");
        else if (!OpenStream(R, e[open], open, W, X, false, " ")) return -1;
        shown = true;
      }
    } else {
      // For the remaining device types the recorded stream is shown whatever type was asked for.
      ShowSession(e[slot], slot, "");
      shown = true;
    }
  }
  if (!shown) {
    if (e[1]->m_lStreamId && e[1]->m_nStreamType == W) {
      ShowSession(e[1], 1, "");
    } else if (e[2]->m_lStreamId && e[2]->m_nStreamType == W) {
      ShowSession(e[2], 2, "");
    } else {
      // Takes the first empty session, and session 1 if both are occupied. With the main stream in
      // 1, nothing in 2 and "cif" wanted, slot 2 is opened. If both are occupied, FreeForOpen
      // decides whether session 1 may be given up.
      const int slot = e[1]->m_lStreamId == 0 ? 1 : (e[2]->m_lStreamId == 0 ? 2 : 1);
      if (!OpenStream(R, e[slot], slot, W, X, true, "")) return -1;
      if (R->nPltDev) host->QueueRcvStatus(R->DevId, R->CurNVRChannel, slot, R->UseP2P == 0 ? 1 : 0);
    }
  }

  // The suffix goes into the list's record before the window copies it, because the later switches
  // read it from the window's copy. The alarm window uses a field of its own and so leaves the
  // suffix of the ordinary windows alone.
  kavo::CopyField(m_bAlarmWnd ? R->CurResolution : R->Resolution, X);
  m_DevInfo = *R;
  R->IsWatching = 1;
  host->RefreshDevStatus();
  m_bWatching = 1;
  SetSignalLost(false);
  return 0;
}

// The window is given to the camera and says it waits; the question goes
// to a worker and its answer comes back to OnCameraAnswer.
int CVideoWnd::AwaitCamera(const DevInfo& R, const std::string& suffix) {
  m_DevInfo = R;
  kavo::CopyField(m_DevInfo.Resolution, suffix);
  // Set although no picture exists yet, so that StopWatch can end the wait and the window is saved
  // with the others. For the caller this counts as opened.
  m_bWatching = 1;
  m_bAwaitingCamera = true;
  SetSignalLost(false);
  ShowAwaitingCamera();
  WriteLog(6, "CVideoWnd::AddWatch(): waiting for the ONVIF device to tell its streams, DevName=%s", R.DevName);
  AskCamera();
  return 0;
}

void CVideoWnd::AskCamera() {
  // Each question gets a number of its own, so that an answer to an earlier one can be told apart
  // and dropped.
  const unsigned long ask = ++m_nCameraAsk;
  struct Answer {
    int result;
    std::shared_ptr<OnvifDevInfoBlock> block;
  };
  // The login is copied into strings because the worker runs while the window may already be given
  // another device.
  const std::string addr = m_DevInfo.OnvifSerAddr, user = m_DevInfo.LoginName, password = m_DevInfo.LoginPsw;
  kavo::PeerCall(
      std::string(), this,
      [addr, user, password] {
        auto block = std::make_shared<OnvifDevInfoBlock>();
        std::memset(block.get(), 0, sizeof *block);
        const int result = Vistel().GetDevInfo(addr.c_str(), user.c_str(), password.c_str(), block.get());
        return Answer{result, block};
      },
      [this, ask](Answer a) { OnCameraAnswer(ask, a.result, *a.block); });
}

void CVideoWnd::OnCameraAnswer(unsigned long ask, int result, const OnvifDevInfoBlock& block) {
  if (!m_bAwaitingCamera || ask != m_nCameraAsk) return;  // the window moved on meanwhile
  // The device was removed from the list while the camera was being asked, so there is nothing
  // left to open or to retry.
  if (!FindRecord()) {
    StopWatch(1);
    return;
  }
  if (result == 0) StoreOnvifInfo(m_DevInfo, block);
  const DevInfo* R = FindRecord();
  // AddWatch waits only while this address is empty. Testing it here means that the call below
  // goes on to open the stream and does not ask the camera again.
  if (R && result == 0 && StoredOnvifProfile(*R, SuffixOf(m_DevInfo) == "cif").URI[0]) {
    // Kept in a local copy, since AddWatch writes to the window's own record while it works.
    DevInfo wanted = m_DevInfo;
    EndAwaitCamera();
    // Cleared so that AddWatch does not find the window still watching from the wait; it sets the
    // flag again on success.
    m_bWatching = 0;
    if (AddWatch(&wanted, 0) != 0) SetSignalLost(true);
    return;
  }
  // The camera said why there is nothing to show, or did not answer: the
  // window says so and asks again later.
  if (result == kOnvifLoginRefused)
    WriteLog(3, "CVideoWnd::AddWatch(): the ONVIF device refused the login, user=%s, DevName=%s", m_DevInfo.LoginName,
             m_DevInfo.DevName);
  else
    WriteLog(3, "CVideoWnd::AddWatch(): the ONVIF device did not tell its streams (%d), DevName=%s", result,
             m_DevInfo.DevName);
  SetSignalLost(true, result == kOnvifLoginRefused ? NoSignalReason::kLoginRefused : NoSignalReason::kNone);
  // The retry runs only if the window still waits on the same question. Tying the timer to the
  // window means that Qt drops it when the window is destroyed.
  QTimer::singleShot(kCameraRetryMs, this, [this, ask] {
    if (m_bAwaitingCamera && ask == m_nCameraAsk) AskCamera();
  });
}

void CVideoWnd::EndAwaitCamera() {
  if (!m_bAwaitingCamera) return;
  m_bAwaitingCamera = false;
  ++m_nCameraAsk;  // an answer still on its way is not for this window any more
  SetSignalLost(false);
}

// Ends what this window shows of R: a session that renders here stops its
// stream unless a recording, a relay peer or the alarm window still uses it.
void CVideoWnd::ReleaseSessions(DevInfo* R, bool stopWatch) {
  const char* fn = stopWatch ? "CVideoWnd::StopWatch()" : "CVideoWnd::ClearWatchInfo()";
  CRtspEvents* e[3] = {nullptr, R->pRtspEvent1, R->pRtspEvent2};
  for (int slot = 1; slot <= 2; ++slot) {
    CRtspEvents* S = e[slot];
    // Leaves alone a session that renders in another window or not at all.
    if (!S || !S->m_bRenderMedia || S->RenderWnd() != m_pRenderArea) continue;
    // Without a recording the decoders are closed, and the stream ends too unless a relay peer or
    // the alarm window needs it. With a recording only the rendering is turned off, and stream and
    // id stay.
    if (!S->m_bRecording) {
      WriteLog(6, "%s: %s Stop decoder delete stream id=%ld, DevName=%s", fn, SlotName(slot), S->m_lStreamId.load(),
               R->DevName);
      const bool keep = S->HasAlarmPlayer() || S->m_bRelayActive;
      if (!keep) S->StopAllThread();
      S->CloseAllDecoder();
      // The id stays while the stream lives on for someone else.
      if (!keep) StreamIdOf(R, slot) = 0;
    } else {
      S->SetMediaRenderMod(m_pRenderArea, 0);
      WriteLog(6, "%s: p%s close media render.", fn, SlotName(slot));
    }
  }
  // The device counts as watched while either session still has a picture somewhere, so closing
  // one of two windows does not clear the mark.
  bool inView = false;
  for (CRtspEvents* S : {e[1], e[2]})
    if (S && (S->HasAlarmPlayer() || S->m_bRenderMedia)) inView = true;
  if (!inView) R->IsWatching = 0;
}

// Lighter than StopWatch: it does not require the window to be watching, keeps the device record
// and leaves m_bAutoSwitch as it is. That suits a window about to be filled again, such as by
// AddWatch.
int CVideoWnd::ClearWatchInfo() {
  WriteLog(6, "CVideoWnd::ClearWatchInfo(): clear watch info, DevName=%s", m_DevInfo.DevName);
  EndAwaitCamera();
  StopManualRec();
  // Talk and sound are ended while the sessions are still attached; once the flags are cleared
  // below, nothing would show that they had been on.
  if (m_bTalkOn) SwitchSpeak();
  if (m_bSoundOn) OpenSound();
  if (DevInfo* R = FindRecord(); R && R->pRtspEvent1 && R->pRtspEvent2) {
    // The alarm window closes just its own player; the stream itself is not stopped on this path.
    if (m_bAlarmWnd) {
      (R->pRtspEvent1->HasAlarmPlayer() ? R->pRtspEvent1 : R->pRtspEvent2)->CloseAlarmPlayer2();
      m_bSoundOn = m_bTalkOn = m_bWatching = 0;
      m_pRenderArea->update();
      return 0;
    }
    ReleaseSessions(R, false);
    LiveHost()->RefreshDevStatus();
  }
  m_pRenderArea->update();
  m_bSoundOn = m_bTalkOn = m_bWatching = 0;
  return 0;
}

// Returns -1 when no device is being watched. Besides releasing the sessions it empties the device
// record, so the window is free for anything afterwards.
int CVideoWnd::StopWatch(int bRefresh) {
  if (!m_bWatching) return -1;
  EndAwaitCamera();
  if (m_bTalkOn) SwitchSpeak();
  WriteLog(6, "CVideoWnd::StopWatch(): Stop watch, DevName=%s", m_DevInfo.DevName);
  StopManualRec();
  ILiveHost* host = LiveHost();
  DevInfo* R = FindRecord();
  if (R && R->pRtspEvent1 && R->pRtspEvent2) {
    if (R->nPltDev) host->FlushRcvStatus(R->DevId);
    if (m_bAlarmWnd) {
      for (int slot = 1; slot <= 2; ++slot) {
        CRtspEvents* S = slot == 1 ? R->pRtspEvent1 : R->pRtspEvent2;
        if (!S->HasAlarmPlayer()) continue;
        // Checked before the alarm player is closed: the stream ends only if no main player, relay
        // peer or recording shares it.
        if (!S->HasMainPlayer() && !S->m_bRelayActive && !S->m_bRecording) {
          S->StopAllThread();
          StreamIdOf(R, slot) = 0;
          R->IsWatching = 0;
        }
        S->CloseAlarmPlayer2();
        break;
      }
      m_bSoundOn = m_bTalkOn = m_bWatching = 0;
      m_DevInfo = MakeZeroDevInfo();
      ClearVssWatchInfo();
      host->RefreshDevStatus();
      m_pRenderArea->update();
      return 0;
    }
    ReleaseSessions(R, true);
    if (bRefresh) host->RefreshDevStatus();
  }
  m_pRenderArea->update();
  m_bSoundOn = m_bTalkOn = m_bWatching = 0;
  host->ClearPresetList();
  // Emptied last, because finding the list's record and writing the log both need the name and id
  // in it.
  m_DevInfo = MakeZeroDevInfo();
  // A choice of stream made by hand lasts until the window is stopped; the next device follows the
  // layout rules again.
  m_bAutoSwitch = 1;
  SetSignalLost(false);
  return 0;
}

// Resets only the window's own state and leaves the sessions alone. FreeForOpen calls it on the
// window whose session is being taken over and closes the session itself.
int CVideoWnd::ResetWatch() {
  EndAwaitCamera();
  m_pRenderArea->update();
  m_bSoundOn = m_bTalkOn = m_bWatching = 0;
  m_DevInfo = MakeZeroDevInfo();
  SetSignalLost(false);
  return 0;
}

int CVideoWnd::ReleaseWithoutWait() {
  if (!m_bWatching) return -1;
  DevInfo* R = FindRecord();
  if (!R) return 0;
  int slot = 0;
  for (CRtspEvents* S : {R->pRtspEvent1, R->pRtspEvent2}) {
    ++slot;
    // A session that is recording is passed over so that the recording goes on. No window state
    // changes here, so StopWatch still has to follow.
    if (!S || !S->m_bRenderMedia || S->m_bRecording) continue;
    WriteLog(6, "CVideoWnd:%s release without wait stream id=%ld, DevName=%s", slot == 1 ? "RtspEvent1" : "pRtspEvent2",
             S->m_lStreamId.load(), R->DevName);
    S->ReleaseWithoutWait();
  }
  return 0;
}

// ------------------------------------------------------------------ stream switches

void CVideoWnd::ResetZoomEverywhere() {
  if (m_nZoomMode != 0) LiveHost()->SetZoomModeAll(0);
}

// Puts the new suffix into the window's record and opens that same record again. AddWatch copies
// the suffix before it clears anything, which is what makes passing its own record possible.
int CVideoWnd::Reopen(const char* suffix) {
  ResetZoomEverywhere();
  kavo::CopyField(m_DevInfo.Resolution, suffix);
  return AddWatch(&m_DevInfo, 0);
}

// The switch made by hand. A platform stream returns 1, a device 0, and an idle window or a DVS
// -1.
int CVideoWnd::SwitchCifD1() {
  if (m_bVssOpen) {
    if (m_nVssStreamType == 1) SwitchVssSubStream();
    else SwitchVssMainStream();
    m_bSwitchToMain = 0;
    return 1;
  }
  if (!m_bWatching || m_DevInfo.DevType == DEV_TYPE_DVS) return -1;
  const bool toMain = SuffixOf(m_DevInfo) == "cif";
  WriteLog(6, toMain ? "Action: switch CIF to D1" : "Action: switch D1 to CIF");
  Reopen(toMain ? "" : "cif");
  m_bSwitchToMain = 0;
  // Keeps SwitchStreamByDispMode from undoing the user's choice at the next change of layout.
  m_bAutoSwitch = 0;
  return 0;
}

int CVideoWnd::AutoSwitchCIF() {
  // Only an empty suffix counts as the main stream here, so a window already on "cif" is refused.
  if (!m_bWatching || m_DevInfo.DevType == DEV_TYPE_DVS || m_DevInfo.Resolution[0]) return -1;
  WriteLog(6, "CVideoWnd::AutoSwitchCIF(): switch main-stream to sub-stream");
  int ret = Reopen("cif");
  // Marks the window so that SwitchCifToD1 may bring it back; that method refuses windows without
  // the mark.
  m_bSwitchByRule = 1;
  return ret;
}

int CVideoWnd::SwitchCifToD1() {
  if (!m_bWatching || m_DevInfo.DevType == DEV_TYPE_DVS || !m_bSwitchByRule) return -1;
  WriteLog(6, "Action: switch cif to D1");
  int ret = Reopen("");
  m_bSwitchByRule = 0;
  // Reopening has ended talk and sound in this window. If it is the selected one, the manager's
  // flags and buttons must follow, or they would still show them as on.
  if (ret == 0 && m_pOwner && m_pOwner->Wnd(m_pOwner->m_nSelWnd) == this) {
    m_pOwner->m_bTalkOn = 0;
    m_pOwner->m_bSoundOn = 0;
    LiveHost()->SetToolbarFace(ToolbarButton::Talk, 177, 0);
    LiveHost()->SetToolbarFace(ToolbarButton::Sound, 176, 0);
  }
  return ret;
}

int CVideoWnd::AutoSwitchMainStream() {
  if (!m_bWatching) {
    WriteLog(6, "Action: switch CIF/D1 refused. the select window is NULL.");
    return -1;
  }
  if (m_DevInfo.DevType == DEV_TYPE_DVS || SuffixOf(m_DevInfo) != "cif") return -1;
  WriteLog(6, "CVideoWnd::AutoSwitchMainStream(): switch sub-stream to main-stream");
  return Reopen("");
}

int CVideoWnd::AutoSwitchMainStreamEx() {
  // A device with nPltDev 1 stays on its stream. This reports success but leaves m_bSwitchToMain
  // unset, so there is nothing to restore later.
  if (m_bWatching && m_DevInfo.nPltDev == 1) return 0;
  int ret = AutoSwitchMainStream();
  if (ret == 0) m_bSwitchToMain = 1;
  return ret;
}

int CVideoWnd::OnRecoverSubStream() {
  if (!m_bSwitchToMain) return -1;
  WriteLog(6, "CVideoWnd::OnRecoverSubStream(): switch mian-stream to sub-stream");
  int ret = Reopen("cif");
  m_bSwitchToMain = 0;
  return ret;
}

// ------------------------------------------------------------------ platform streams

std::string CVideoWnd::VssKey() const {
  // The key has the form MAC:IP, and the callback and the invitations have to use the same one.
  // Both fields are read with a bound.
  const _RELK_DEV_ITEM& it = m_VssDevInfo.item;
  return std::string(it.szMac, strnlen(it.szMac, sizeof it.szMac)) + ":" +
         std::string(it.szIP, strnlen(it.szIP, sizeof it.szIP));
}

// Type-0 items (video-server streams) are numbered by the last character of
// their name; every other item is channel 0.
int CVideoWnd::VssChannel() const {
  const _RELK_DEV_ITEM& it = m_VssDevInfo.item;
  // A name ending in "7" gives channel 7 and one ending in "12" gives 2, as only the last
  // character counts. An empty name or a last character that is no digit gives 0.
  size_t n = strnlen(it.szName, sizeof it.szName);
  if (it.nType != 0 || n == 0) return 0;
  char c = it.szName[n - 1];
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

void CVideoWnd::InvitePlatformPresets() const {
  LiveHost()->RelkInvitePreset(GetVssLoginHandle(m_VssDevInfo.item.szMac), VssKey().c_str(), 0, VssChannel());
}

// The server whose own devices carry the MAC; else the one that lists them
// below a server node of its own, as it relays them from further away.
intptr_t CVideoWnd::GetVssLoginHandle(const char* mac) {
  if (!mac) return 0;
  // The first pass takes only entries with parent id 0, and the second takes any entry with the
  // MAC. So a server that owns the device wins over one that relays it, whatever their order in
  // the list; 0 means that no logged-in server lists it.
  for (const bool ownOnly : {true, false})
    for (const _VSS_NODE_INFO& node : g_lstVssNode) {
      if (!node.lLoginHandle || !node.pDevList) continue;
      for (const _VSS_DEV_INFO& dev : *node.pDevList)
        if ((!ownOnly || dev.item.nParentId == 0) && std::strncmp(dev.item.szMac, mac, sizeof dev.item.szMac) == 0)
          return node.lLoginHandle;
    }
  return 0;
}

namespace {

// The entry of the relay servers' lists for a platform item (same MAC, IP and name).
_VSS_DEV_INFO* FindVssEntry(const _RELK_DEV_ITEM& item) {
  // Returns the entry inside the server's list, not a copy, because its player and state have to
  // be updated in place.
  for (_VSS_NODE_INFO& node : g_lstVssNode) {
    if (!node.pDevList) continue;
    for (_VSS_DEV_INFO& dev : *node.pDevList)
      if (std::strncmp(dev.item.szMac, item.szMac, sizeof item.szMac) == 0 &&
          std::strncmp(dev.item.szIP, item.szIP, sizeof item.szIP) == 0 &&
          std::strncmp(dev.item.szName, item.szName, sizeof item.szName) == 0)
        return &dev;
  }
  return nullptr;
}

}  // namespace

int CVideoWnd::AddVssWatch(const _VSS_DEV_INFO* pEntry, int nStreamType, int nContext, const _VIDEO_PARAM* pVideo,
                           const _AUDIO_PARAM* pAudio) {
  if (!pEntry) return 1;
  // A window shows one kind of stream at a time, so both a device and an earlier platform stream
  // are closed before the new player takes the render area.
  if (m_bWatching) ClearWatchInfo();
  StopVssWatch();
  SetSignalLost(false);  // nor what ended the last one
  _VSS_DEV_INFO* entry = FindVssEntry(pEntry->item);
  auto* player = new CVssPlayer(m_pRenderArea);
  // Without a control the player is useless; the window stays empty, yet the result is 1 as on
  // success.
  if (!player->HasControl()) {
    delete player;
    return 1;
  }
  player->SetVideoHeader(pVideo);
  player->SetAudioHeader(pAudio);
  player->SetZoomMode(m_nZoomMode);
  // The server's own entry is preferred to the caller's, as it carries the current state.
  _VSS_DEV_INFO copy = entry ? *entry : *pEntry;
  copy.pPlayer = player;
  m_nVssStreamType = nStreamType;
  m_nVssContext = nContext;
  m_bVssOpen = 1;
  m_VssDevInfo = copy;
  ILiveHost* host = LiveHost();
  // Frames may arrive from here on, so the player already has its headers and zoom. The window's
  // item must be set as well, since the key is built from it.
  host->RelkSetRealDataCallback(VssKey().c_str(), nStreamType, nContext, player);
  int& state = entry ? entry->item.nState : m_VssDevInfo.item.nState;
  // Opening turns 3 into 4 and any other state, 4 aside, into 2; StopVssWatch goes back from 4 to
  // 3 and from 2 to 1. The pair 3 and 4 therefore stays apart from 1 and 2.
  state = (state == 3 || state == 4) ? 4 : 2;
  if (entry) entry->pPlayer = player;
  m_VssDevInfo.item.nState = state;
  host->RefreshVssState();
  return 1;
}

// Takes over a stream that is already running by moving its player to this window's render area.
// No new player is made and no callback is registered.
int CVideoWnd::TakeVssWatch(const _VSS_DEV_INFO* pEntry, int nStreamType, int nContext) {
  if (!pEntry) return 1;
  if (pEntry->pPlayer) pEntry->pPlayer->Rebind(m_pRenderArea);
  m_VssDevInfo = *pEntry;
  m_nVssStreamType = nStreamType;
  m_nVssContext = nContext;
  m_bVssOpen = 1;
  return 1;
}

int CVideoWnd::StopVssWatch() {
  if (!m_bVssOpen) return 0;
  ILiveHost* host = LiveHost();
  // Taken as a copy, because the item it is built from is wiped at the end.
  const std::string key = VssKey();
  host->RelkInviteCloseDeviceVideo(GetVssLoginHandle(m_VssDevInfo.item.szMac), key.c_str(), m_nVssStreamType,
                                   m_nVssContext);
  // No frame may reach the player once it is closed: the callback goes first,
  // and Close waits for a frame being handed over.
  host->RelkSetRealDataCallback(key.c_str(), m_nVssStreamType, m_nVssContext, nullptr);
  m_bVssSound = 0;
  _VSS_DEV_INFO* entry = FindVssEntry(m_VssDevInfo.item);
  // The list's entry and the window's copy normally name the same player, so one is picked and
  // deleted once. The entry's pointer is then cleared so that nobody uses the deleted player.
  CVssPlayer* player = entry && entry->pPlayer ? entry->pPlayer : m_VssDevInfo.pPlayer;
  if (player) {
    player->Close();
    delete player;
    if (entry) {
      entry->pPlayer = nullptr;
      entry->item.nState = (entry->item.nState == 3 || entry->item.nState == 4) ? 3 : 1;
    }
    host->RefreshVssState();
  }
  ClearVssWatchInfo();
  m_bAutoSwitch = 1;
  return 0;
}

// Forgets the stream without closing anything. The player pointer is wiped too, so the player must
// have been deleted or handed on before; -1 marks the absence of a type and context.
int CVideoWnd::ClearVssWatchInfo() {
  m_nVssStreamType = -1;
  m_nVssContext = -1;
  m_bVssOpen = 0;
  std::memset(&m_VssDevInfo, 0, sizeof m_VssDevInfo);
  return 0;
}

int CVideoWnd::SwitchVssMainStream() { return SwitchVssStream(1); }

int CVideoWnd::SwitchVssSubStream() { return SwitchVssStream(0); }

int CVideoWnd::SwitchVssStream(int streamType) {
  // Type-0 items are not switched, and an idle window is left alone; both give 1 like a completed
  // switch.
  if (!m_bVssOpen || m_VssDevInfo.item.nType == 0) return 1;
  ResetZoomEverywhere();
  // Key, login and context have to be read before StopVssWatch, which wipes the item and sets the
  // context to -1.
  const std::string key = VssKey();
  const intptr_t login = GetVssLoginHandle(m_VssDevInfo.item.szMac);
  const int context = m_nVssContext;
  StopVssWatch();
  // This only asks the server for the other stream. The old player is gone by now, and a new one
  // is made when AddVssWatch is called.
  LiveHost()->RelkInviteDeviceVideo(login, key.c_str(), streamType, context);
  // Becomes 1 for the main stream and 0 for the sub stream, so RestoreStreamRule knows whether
  // there is something to take back.
  m_bSwitchToMain = streamType;
  return 1;
}

// The record scheduler's stream requests and alarm recordings.
#include <cstring>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/NetProbe.h"
#include "core/WindowMessages.h"
#include "live/CRtspEvents.h"
#include "recording/CRecSchemeManager.h"
#include "recording/RecordStreamUrl.h"
#include "sdk/mirtel/IMirtelCtrl.h"
#include "sdk/pulvex/IPulvexCtrl.h"
#include "sys/SysLog.h"
#include "sys/TextCodec.h"

namespace {

// Takes null-terminated text only: strcmp reads until it meets a zero byte.
bool Same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Finds the live record in g_lstDevInfo behind R, which may be a copy held elsewhere. The result
// points into that list, so it may be used only while g_csDevInfo is held; null means no record
// matched.
DevInfo* FindRecordDevice(const DevInfo& R) {
  for (DevInfo& D : g_lstDevInfo) {
    if (!IsSameDevice(D, R)) continue;
    // For an NVR, IsSameDevice is not enough: the id and the channel must agree too, or the stream
    // of another channel could be taken.
    if (D.DevType != DEV_TYPE_NVR) return &D;
    if (R.DevType == DEV_TYPE_NVR && Same(D.DevId, R.DevId) && D.CurNVRChannel == R.CurNVRChannel) return &D;
  }
  return nullptr;
}

bool IsOnvif(const DevInfo& D) { return D.OnvifDev == 1 && D.DevType == DEV_TYPE_IPC && D.VisitMod == VISIT_RTSP; }

}  // namespace

// D is the record in the global list and R the caller's. The stream is opened on a session of D,
// and the outcome is copied to R so that both agree. A result of 1 or 2 does not prove success,
// because a failed open also returns the session's number.
int CRecSchemeManager::AddWatch(DevInfo* R, int streamType, int preRecTime, int recAudio) {
  if (!R) {
    WriteLog(-2, "CRecSchemeManager Action AddWatch refused. decive info is NULL");
    return -1;
  }
  // A device visited by stream name is opened below by its serial number, so with a login server
  // an empty one is refused early.
  if (m_env.loginServer() && !R->DevSN[0] && R->VisitMod == VISIT_STREAM_NAME) return -1;
  DevInfo* D = FindRecordDevice(*R);
  if (!D || (D->Online == 0 && !ReachableByStreamOnly(*D))) return 0;

  StreamTarget target;
  OnvifStreamInfo profile{};
  const bool onvif = IsOnvif(*D);
  if (onvif) {
    // The profiles come from the ONVIF worker, outside the device-list lock;
    // a SOAP exchange here would hold every other user of the lock.
    GetOnvifProfile(D->OnvifDevInfo, streamType == 1 ? 0 : 1, &profile);
    // The URI may fill its array without a closing zero, so the length is bounded by the array's
    // size.
    target.url.assign(profile.URI, strnlen(profile.URI, sizeof profile.URI));
  } else {
    target = RecordStreamTarget(*D, *R, streamType);
  }
  const std::string& address = target.bySerial ? target.name : target.url;
  if (address.empty()) return 0;  // nothing to open: no session is touched

  int n = 0;
  // A stream id of 0 marks a free session. Session 1 is preferred; n stays 0 when neither session
  // exists and is free.
  if (D->pRtspEvent1 && D->pRtspEvent1->m_lStreamId == 0) n = 1;
  else if (D->pRtspEvent2 && D->pRtspEvent2->m_lStreamId == 0) n = 2;
  // The address can carry a login and password, so log lines use this redacted text and the real
  // address goes only to the open call.
  const std::string shown = kavo::RedactUrlCredentials(address);
  if (!n) {
    WriteLog(6, "CRecSchemeManager:Add stream refused,RtspEvent1 and RtspEvent2 is using. URL=%s", shown.c_str());
    return 0;
  }
  CRtspEvents* S = n == 1 ? D->pRtspEvent1 : D->pRtspEvent2;
  kavo::IPulvexCtrl* pulvex = S->m_pPulvexCtrl;
  // Stays 0 when the session has no control object, which then ends in the failure branch below.
  long id = 0;
  if (pulvex) {
    if (D->VisitMod == VISIT_STREAM_NAME)
      id = pulvex->AddStreamBySerial(R->DevSN, static_cast<uint16_t>(R->VideoPort), target.name.c_str(), R->LoginName,
                                     R->LoginPsw, R->RtpOverRtsp);
    else id = pulvex->AddStream(target.url.c_str(), D->LoginName, D->LoginPsw, D->RtpOverRtsp);
  }
  if (id <= 0) {
    WriteLog(6, "CRecSchemeManager:Add stream failed, error=%ld, URL=%s", id, shown.c_str());
    return n;
  }
  if (onvif) S->SetOnvifStreamInfo(&profile);
  (n == 1 ? D->StreamId1 : D->StreamId2) = static_cast<int32_t>(id);
  S->SetStreamInfo(id, streamType, preRecTime, recAudio);
  S->m_nDevType = D->DevType;
  D->CurRecStreamType = streamType;
  R->CurRecStreamType = streamType;
  // R receives the same session pointer, not a session of its own.
  if (n == 1) R->pRtspEvent1 = D->pRtspEvent1, R->StreamId1 = D->StreamId1;
  else R->pRtspEvent2 = D->pRtspEvent2, R->StreamId2 = D->StreamId2;
  WriteLog(6, "CRecSchemeManager:Add stream success, URL=%s, pRtspEvent%d set StreamId=%ld, CurStreamType=%d",
           shown.c_str(), n, id, streamType);
  return n;
}

void CRecSchemeManager::StartAlarmRec(DevInfo& D) {
  // Taken once, so that every slot is judged by the same moment that is later stored as the
  // alarm's start.
  const Now now = TakeNow();
  for (RecSchemeInfo* S : g_lstRecSchemeInfo) {
    if (!S || S->OnOff == 0) continue;
    // The strategy's start type must fit the alarm code: type 1 needs motion code 14, type 2 needs
    // input code 15 or 16. With code 14 alone, a type 2 strategy is passed over.
    const bool motion = S->StartType == 1 && D.MotionAlarmCode == 14;
    const bool input = S->StartType == 2 && (D.IOAlarmCode == 15 || D.IOAlarmCode == 16);
    if (!motion && !input) continue;
    for (const RecTime& slot : S->lstRecTime) {
      if (!SlotActive(slot, now)) continue;
      for (DevInfo& M : S->lstDevInfo) {
        if (!IsSameDevice(D, M)) continue;
        // One alarm recording per device and pass, under the first match.
        int n = 0;
        // A session qualifies only if it carries the strategy's stream type and already has media
        // parameters. Session 1 wins when both do.
        for (int i = 1; i <= 2 && !n; ++i) {
          CRtspEvents* s = i == 1 ? D.pRtspEvent1 : D.pRtspEvent2;
          if (s && s->m_nStreamType == S->RecStreamType && SessionHasMediaParam(s)) n = i;
        }
        if (!n) {
          WriteLog(6, "CRecSchemeManager::StartAlarmRec(): Start alarm record failed. haven't find RtspEvnt.");
          return;
        }
        if (!M.RecSavePath[0]) return;  // the day folder comes with the next pass; never the working folder
        CRtspEvents* s = n == 1 ? D.pRtspEvent1 : D.pRtspEvent2;
        s->SetRecAudio(S->RecAudio);
        const long id = s->m_lStreamId;
        const long fileId = s->StartRecord(id, S->DetRecTime, S->RecFileTime, M.RecSavePath, S->ReccordType,
                                           S->PreRecTime);
        // On failure D is left as it was, so it is not marked as recording.
        if (fileId <= 0) {
          WriteLog(6,
                   "CRecSchemeManager::StartAlarmRec():pRtspEvent%d start alarm record failed.error=%ld, StreamId=%ld, "
                   "DevName=%s, SavePath=%s",
                   n, fileId, id, D.DevName, M.RecSavePath);
          return;
        }
        WriteLog(6,
                 "CRecSchemeManager::StartAlarmRec():pRtspEvent%d start alarm record success. DevName=%s, SavePath=%s",
                 n, D.DevName, M.RecSavePath);
        m_troubles.End(CRecordTroubles::DeviceKey(D.DevName, D.DevId), D.DevName);  // after a failed write
        WriteLog(6, "CRecSchemeManager::StartAlarmRec(): Create IFrame, lMirtelId=%ld", static_cast<long>(D.MirtelId));
        if (D.pMirtelCtrl) D.pMirtelCtrl->RequestIFrame(D.MirtelId, 1 - D.CurStreamType);
        D.IsRecording = 1;
        D.CurRecStreamType = S->RecStreamType;
        // tm_year counts from 1900 and tm_mon from 0: 5 March 2024 is held as 124, 2, 5 and passed
        // on as 2024, 3, 5.
        D.AlarmRecStartTime = OleDate::FromDateTime(now.tm.tm_year + 1900, now.tm.tm_mon + 1, now.tm.tm_mday,
                                                    now.tm.tm_hour, now.tm.tm_min, now.tm.tm_sec);
        kavo::CopyField(D.RecSchemeName, S->SchemeName);
        kavo::CopyField(D.RecSavePath, M.RecSavePath);
        D.RecTimeDuration = slot.TimeDuration;
        if (n == 1) m_env.post(m_pNotify, WM_REFRESH_DEVSTATUS);
        return;
      }
    }
  }
}

// Goes through all matching records, not just the first, and resets their recording state even
// when no session was recording.
void CRecSchemeManager::OnStopAlmRecord(const DevInfo& dev, int startType) {
  WriteLog(3, "CRecSchemeManager:Stop alarm record, DevName=%s", dev.DevName);
  for (DevInfo& D : g_lstDevInfo) {
    if (!IsSameDevice(D, dev)) continue;
    for (int n = 1; n <= 2; ++n) {
      CRtspEvents* s = n == 1 ? D.pRtspEvent1 : D.pRtspEvent2;
      if (!s || s->m_lStreamId == 0 || !s->m_bRecording) continue;
      WriteLog(6, "CRecSchemeManager::OnStopAlmRecord(): RtspEvent%d Stop Record, DevName=%s", n, D.DevName);
      s->StopRecord();
      // At most one session per record is stopped, the first one found recording.
      break;
    }
    D.IsRecording = 0;
    D.RecTimeDuration = 0;
    // Only the code of the alarm type that ended is cleared. With startType 1 a pending input code
    // of 15 survives and can still start a type 2 strategy.
    if (startType == 1) D.MotionAlarmCode = 0;
    if (startType == 2) D.IOAlarmCode = 0;
    std::memset(D.RecSchemeName, 0, sizeof D.RecSchemeName);
  }
}

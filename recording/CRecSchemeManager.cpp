#include "recording/CRecSchemeManager.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/StoredNames.h"
#include "core/WindowMessages.h"
#include "live/CRtspEvents.h"
#include "recording/RecordPaths.h"
#include "recording/RecordRecovery.h"
#include "sys/TextCodec.h"

namespace {

bool Same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The device records by name and id, so that a strategy's members are found
// in one look-up each: a walk of the whole list for every member held the
// device list (and the window waiting for it) for seconds once a strategy
// had thousands of devices.
using DeviceIndex = std::unordered_map<std::string, std::vector<DevInfo*>>;

// By name: a member stands for the records of its name that IsSameDevice
// tells it from (by id where both have one).
std::string MemberKey(const DevInfo& d) { return d.DevName; }

DeviceIndex IndexDevices(DevInfoList& devices) {
  DeviceIndex index;
  index.reserve(devices.size());
  for (DevInfo& d : devices) index[MemberKey(d)].push_back(&d);
  return index;
}

const char* StoragePath(const RecSchemeInfo& S, int n) {
  switch (n) {
    case 1: return S.StoragePath1;
    case 2: return S.StoragePath2;
    case 3: return S.StoragePath3;
    default: return "";
  }
}

CRtspEvents* Session(const DevInfo& D, int n) { return n == 1 ? D.pRtspEvent1 : D.pRtspEvent2; }

// The first session (1, then 2) whose recording flag is set; 0 when none.
int RecordingSession(const DevInfo& D) {
  for (int n = 1; n <= 2; ++n)
    if (CRtspEvents* s = Session(D, n); s && s->m_bRecording) return n;
  return 0;
}

bool CarriesType(const CRtspEvents* s, int type) { return s && s->m_nStreamType == type; }

}  // namespace

bool SessionHasMediaParam(const CRtspEvents* session) {
  if (!session) return false;
  std::lock_guard<std::recursive_mutex> lock(session->m_csLock);
  return session->m_nVideoParamLen > 0;
}

CRecSchemeManager::CRecSchemeManager(CMsgTarget* notify, RecordEnv env)
    : CRecordThread("CRecSchemeManager: Start record thread.", "CRecSchemeManager:Record thread exit... ...",
                    "Forcing killing record thread.", env.passMs > 0 ? env.passMs : 200),
      m_pNotify(notify),
      m_env(env.Complete()),
      m_troubles([this](const QString& text) { m_env.tellOperator(text); }),
      m_disks(m_env.storageDisksFile) {}

CRecSchemeManager::~CRecSchemeManager() { StopThread(); }

CRecSchemeManager::Now CRecSchemeManager::TakeNow() const {
  Now now;
  now.tm = m_env.localTime();
  now.dayOfWeek = now.tm.tm_wday + 1;
  now.seconds = now.tm.tm_hour * 3600 + now.tm.tm_min * 60 + now.tm.tm_sec;
  return now;
}

bool CRecSchemeManager::SlotActive(const RecTime& slot, const Now& now) {
  if (slot.DayOfWeek != now.dayOfWeek && slot.DayOfWeek != 8) return false;
  return now.seconds > slot.StartTime.SecondsOfDay() && now.seconds < slot.EndTime.SecondsOfDay();
}

void CRecSchemeManager::Pass() {
  for (DevInfo& D : g_lstDevInfo) {
    if (StopRequested()) return;
    if (D.IsRecording == 0) StartAlarmRec(D);
  }
  const Now now = TakeNow();
  std::optional<DeviceIndex> index;  // made once a slot needs it
  static const std::vector<DevInfo*> kNone;
  for (RecSchemeInfo* S : g_lstRecSchemeInfo) {
    if (StopRequested()) return;
    if (!S) continue;
    if (S->OnOff == 0) {
      OnStopRecord(S, S->SchemeName, 0);
      continue;
    }
    m_troubles.End(CRecordTroubles::StrategyKey(S->SchemeName), S->SchemeName);  // on again
    for (const RecTime& slot : S->lstRecTime) {
      if (SlotActive(slot, now)) {
        const int length = slot.EndTime.SecondsOfDay() - slot.StartTime.SecondsOfDay();
        if (!index) index = IndexDevices(g_lstDevInfo);
        for (DevInfo& M : S->lstDevInfo) {
          if (StopRequested()) return;
          const auto records = index->find(MemberKey(M));
          RunMember(*S, slot, length, M, records == index->end() ? kNone : records->second, now);
        }
      } else if ((slot.DayOfWeek == now.dayOfWeek || slot.DayOfWeek == 8) &&
                 now.seconds >= slot.EndTime.SecondsOfDay()) {
        // Repeats every pass until midnight; only the first finds recordings.
        bool any = false;
        for (const DevInfo& D : g_lstDevInfo)
          if (Same(D.RecSchemeName, S->SchemeName) && D.RecTimeDuration == slot.TimeDuration) any = true;
        if (!any) continue;
        WriteLog(6, "CRecSchemeManager:pRtspEvent2 stop record, szSchemeName = %s,nTime=%d", S->SchemeName,
                 slot.TimeDuration);
        OnStopRecord(S, S->SchemeName, slot.TimeDuration);
      }
    }
  }
}

void CRecSchemeManager::AfterPass() {
  using namespace std::chrono;
  const int64_t now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  if (now - m_lastCutFilesTry < kCutFilesPauseMs) return;
  m_lastCutFilesTry = now;
  recording::FinishCutRecordFiles(*m_env.space);
}

void CRecSchemeManager::RunMember(RecSchemeInfo& S, const RecTime& slot, int slotLength, DevInfo& M,
                                  const std::vector<DevInfo*>& records, const Now& now) {
  for (DevInfo* D : records) {
    if (!IsSameDevice(*D, M)) continue;
    if (!RunDevice(S, slot, slotLength, M, *D, now)) return;
  }
}

std::string CRecSchemeManager::DayFolder(const RecSchemeInfo& S, const DevInfo& D, int path, const Now& now) const {
  const char* root = StoragePath(S, path);
  const char* type = RecordTypeFolder(S.StartType);
  if (!root[0] || !type) return std::string();
  return RecordDayFolder(root, RecordDeviceFolder(D, g_lstDevInfo), type, now.tm.tm_year + 1900, now.tm.tm_mon + 1,
                         now.tm.tm_mday) +
         "/";
}

bool CRecSchemeManager::RunDevice(RecSchemeInfo& S, const RecTime& slot, int slotLength, DevInfo& M, DevInfo& D,
                                  const Now& now) {
  if (!RecordTypeFolder(S.StartType)) {
    WriteLog(6, "CRecSchemeManager: The record start type not find. can't crate record storage folder.");
    return false;
  }
  if (S.StartType == 1 || S.StartType == 2) PrepareAlarmStream(S, D);

  // 0: no path chosen yet (the first run after the start); the first one that is set is taken below.
  const int cur = D.CurStoragePath;
  if (cur != 0 && (cur < 1 || cur > 3))
    WriteLog(6, "CRecSchemeManager: switch current storage path failed. nCurrentStoragePth=%d", cur);
  const std::string drive = StoragePath(S, cur);
  if (drive.empty()) {
    if (D.IsRecording == 1) OnStopRecord(&S, S.SchemeName, 0);
    D.CurStoragePath = 0;
    for (int n = 1; n <= 3 && !D.CurStoragePath; ++n)
      if (StoragePath(S, n)[0]) D.CurStoragePath = n;
    if (!D.CurStoragePath) {
      WriteLog(3, "CRecSchemeManager: All storage path is NULL, DevName=%s record can't begin.", D.DevName);
      return false;
    }
  } else if (const std::optional<uint64_t> free = m_env.space->FreeBytes(drive); !free) {
    // A share that does not answer is no reason to move or to stop: the
    // value is never guessed, and this pass does not fail over.
    if (m_unreadableSpaceLogged != drive) {
      m_unreadableSpaceLogged = drive;
      WriteLog(3, "CRecSchemeManager: the free space of %s can't be read, record goes on.", drive.c_str());
    }
  } else {
    if (m_unreadableSpaceLogged == drive) m_unreadableSpaceLogged.clear();
    if (WholeGiB(*free) >= kRecordMinFreeGiB) m_lowSpaceLogged.erase(drive);
    else if (!Failover(S, D, slotLength, now, *free)) return false;
  }

  const std::string storage = StoragePath(S, D.CurStoragePath);
  if (!storage.empty() && !StoragePresent(storage, now)) {
    // A disk unmounted under a running recording may leave it writing to
    // the detached disk; its next file would go to the empty mount point.
    if (D.IsRecording != 0 && Same(D.RecSchemeName, S.SchemeName)) {
      WriteLog(6, "CRecSchemeManager: DevName=%s, the storage path %s is missing, the recording stops", D.DevName,
               storage.c_str());
      StopEndedRecording(S, D);
    }
    return true;
  }
  const std::string folder = DayFolder(S, D, D.CurStoragePath, now);
  if (folder.empty()) WriteLog(6, "CRecSchemeManager: Have't find current storage path.");

  if (D.IsRecording != 0) {
    // Only the strategy that started the recording moves it: a device in two
    // strategies active at once would otherwise get a new file every pass.
    if (!Same(D.RecSchemeName, S.SchemeName)) return true;
    if (EndFailedRecording(S, D, storage, now)) return true;
    if (!Same(folder.c_str(), D.RecSavePath)) {
      WriteLog(6, "CRecSchemeManager:Change the storage path... ...");
      CreateRecordFolder(StoragePath(S, D.CurStoragePath), folder);
      kavo::CopyField(D.RecSavePath, folder);
      Restart(D, S, slotLength, folder, false);
    }
    // Whole wall-clock seconds: an end falls right across a midnight, a
    // month's or a year's end.
    const bool alarm = S.StartType == 1 || S.StartType == 2;
    if (alarm && WallSeconds(now.tm) - WallSeconds(D.AlarmRecStartTime) >= S.DetRecTime) {
      OnStopAlmRecord(D, S.StartType);
      m_env.post(m_pNotify, WM_REFRESH_DEVSTATUS);
    }
    return true;
  }

  if (WaitsAfterFailure(D, storage, now)) return true;
  D.CurRecAudio = S.RecAudio;
  D.CurRecStreamType = S.RecStreamType;
  CreateRecordFolder(storage, folder);
  kavo::CopyField(D.RecSavePath, folder);
  kavo::CopyField(M.RecSavePath, folder);
  if (S.StartType == 0) StartSchedule(S, slot, slotLength, M, D, now);
  return true;
}

bool CRecSchemeManager::StoragePresent(const std::string& storage, const Now& now) {
  const std::string key = CRecordTroubles::PathKey(storage);
  if (m_disks.Present(storage)) {
    m_troubles.End(key, storage);
    return true;
  }
  m_troubles.Begin(key, CRecordTroubles::Kind::kPathMissing, storage, storage, WallSeconds(now.tm));
  return false;
}

bool CRecSchemeManager::EndFailedRecording(const RecSchemeInfo& S, DevInfo& D, const std::string& storage,
                                           const Now& now) {
  const int n = RecordingSession(D);
  CRtspEvents* s = n ? Session(D, n) : nullptr;
  if (!s || !s->RecordEnded()) return false;
  WriteLog(6, "CRecSchemeManager:pRtspEvent%d the recording ended by itself, DevName=%s, SavePath=%s", n, D.DevName,
           D.RecSavePath);
  StopEndedRecording(S, D);
  m_troubles.Begin(CRecordTroubles::DeviceKey(D.DevName, D.DevId), CRecordTroubles::Kind::kWriteFailed, D.DevName,
                   storage, WallSeconds(now.tm));
  return true;
}

void CRecSchemeManager::StopEndedRecording(const RecSchemeInfo& S, DevInfo& D) {
  // What was written stays: the file is closed as it stands.
  if (S.StartType == 1 || S.StartType == 2) {
    OnStopAlmRecord(D, S.StartType);
    m_env.post(m_pNotify, WM_REFRESH_DEVSTATUS);
    return;
  }
  if (const int n = RecordingSession(D)) Session(D, n)->StopRecord();  // the stream stays open for the next file
  D.IsRecording = 0;
  D.RecTimeDuration = 0;
  std::memset(D.RecSchemeName, 0, sizeof D.RecSchemeName);
  ReportRecState(D, 3);
}

bool CRecSchemeManager::WaitsAfterFailure(const DevInfo& D, const std::string& storage, const Now& now) {
  const std::string key = CRecordTroubles::DeviceKey(D.DevName, D.DevId);
  const CRecordTroubles::Episode* e = m_troubles.Find(key);
  if (!e || e->kind != CRecordTroubles::Kind::kWriteFailed) return false;
  if (WallSeconds(now.tm) - e->since < kRecordRetrySeconds) return true;
  // Unreadable space is no reason to wait: the start itself tells.
  const std::optional<uint64_t> free = m_env.space->FreeBytes(storage);
  if (free && *free < kRecordResumeFreeBytes) return true;
  m_troubles.Retried(key, WallSeconds(now.tm));
  return false;
}

void CRecSchemeManager::PrepareAlarmStream(RecSchemeInfo& S, DevInfo& D) {
  const int type = S.RecStreamType;
  if (D.IsWatching && type == D.CurStreamType) {
    for (int n = 1; n <= 2; ++n)
      if (CRtspEvents* s = Session(D, n); CarriesType(s, type)) {
        s->SetPreRecTime(S.PreRecTime, S.RecAudio);
        break;
      }
    return;
  }
  if (CarriesType(D.pRtspEvent1, type) || CarriesType(D.pRtspEvent2, type)) return;
  WriteLog(6, "CRecSchemeManager:Req the motion alarm record stream. streamtype=%d, DevName=%s", type, D.DevName);
  AddWatch(&D, type, S.PreRecTime, S.RecAudio);
}

bool CRecSchemeManager::Failover(RecSchemeInfo& S, DevInfo& D, int slotLength, const Now& now, uint64_t freeBytes) {
  const int cur = D.CurStoragePath;
  const bool firstLow = m_lowSpaceLogged.insert(StoragePath(S, cur)).second;
  if (firstLow)
    WriteLog(6, "CRecSchemeManager:The current storage space = %" PRIu64 " Bytes, less than 5G, nCurDisk=%d", freeBytes,
             cur);
  const bool p1 = S.StoragePath1[0], p2 = S.StoragePath2[0], p3 = S.StoragePath3[0];
  const bool mayOverwrite = S.StorageScheme != 0;
  bool stop = false;
  int next = 0;
  switch (cur) {
    case 1:
      stop = !mayOverwrite && !p2 && !p3;
      next = p2 ? 2 : p3 ? 3 : 0;
      break;
    case 2:
      stop = !mayOverwrite && !p3;
      next = p3 ? 3 : p1 ? 1 : 0;
      break;
    case 3:
      stop = !mayOverwrite;
      next = p1 ? 1 : p2 ? 2 : 0;
      break;
    default: return true;
  }
  if (stop) {
    OnStopRecord(&S, S.SchemeName, 0);
    S.OnOff = 0;
    // The operator reads the strategy's name in the interface language.
    m_troubles.Begin(CRecordTroubles::StrategyKey(S.SchemeName), CRecordTroubles::Kind::kStrategyOff,
                     kavo::ShownSchemeName(S.SchemeName), StoragePath(S, cur), WallSeconds(now.tm));
    return false;
  }
  if (!next) {
    // An overwriting strategy on one small disk records on, while the
    // cleaner makes room: said once, not on every pass of every device.
    if (firstLow)
      WriteLog(6, "CRecSchemeManager: Only one storage path, the storage space less than 5G, record will stop.");
    return true;
  }
  const std::string low = StoragePath(S, cur);
  D.CurStoragePath = next;
  WriteLog(6, "CRecSchemeManager:DevName=%s,Disk=%s storage space less than 5G, change the storage disk to path%d",
           D.DevName, low.c_str(), next);
  const std::string folder = DayFolder(S, D, next, now);
  // A next path whose disk is missing gets no folder: the next pass tells it.
  if (StoragePresent(StoragePath(S, next), now)) CreateRecordFolder(StoragePath(S, next), folder);
  kavo::CopyField(D.RecSavePath, folder);
  // Another strategy's recording is moved by its own strategy.
  if (!D.IsRecording || Same(D.RecSchemeName, S.SchemeName)) Restart(D, S, slotLength, folder, true);
  return true;
}

void CRecSchemeManager::Restart(DevInfo& D, const RecSchemeInfo& S, int slotLength, const std::string& folder,
                                bool failover) {
  const int n = RecordingSession(D);
  if (!n) {
    WriteLog(6, failover ? "CRecSchemeManager: Have't find the record RtspEvent."
                         : "CRecSchemeManager: Have't find RtspEvent is record.");
    return;
  }
  CRtspEvents* s = Session(D, n);
  s->CloseRecordFile();
  const long id = s->m_lStreamId;
  const long fileId = s->StartRecord(id, slotLength, S.RecFileTime, folder.c_str(), S.ReccordType, 5);
  if (failover)
    WriteLog(6,
             "CRecSchemeManager:pRtspEvent%d reset record, FileId = %ld, DevName = %s, StreamId = %ld, StoragePath=%s",
             n, fileId, D.DevName, id, folder.c_str());
  else
    WriteLog(6, "CRecSchemeManager:pRtspEvent%d reset record, FileId = %ld, DevName = %s, SavePath=%s", n, fileId,
             D.DevName, folder.c_str());
}

bool CRecSchemeManager::AwaitsStream(const DevInfo& D) {
  return m_awaitedStreams.insert(CRecordTroubles::DeviceKey(D.DevName, D.DevId)).second;
}

void CRecSchemeManager::StartSchedule(RecSchemeInfo& S, const RecTime& slot, int slotLength, DevInfo& M, DevInfo& D,
                                      const Now& now) {
  const int type = m_env.loginType() != 0 ? 0 : S.RecStreamType;
  CRtspEvents* chosen = nullptr;
  int n = 0;
  int recordedType = type;
  const bool rendersType = D.DevType == DEV_TYPE_IPC || D.DevType == DEV_TYPE_NVR;
  if (D.IsWatching && D.DevType == DEV_TYPE_DVS) {
    CRtspEvents* s = D.pRtspEvent1;
    if (!s || !s->m_bRenderMedia) return;
    if (!SessionHasMediaParam(s)) {
      if (AwaitsStream(D))
        WriteLog(6, "CRecSchemeManager:Havn't receive media param, DevName=%s , waiting for record.", D.DevName);
      return;
    }
    chosen = s, n = 1, recordedType = D.CurStreamType;
  } else if (D.IsWatching && rendersType && type == D.CurStreamType) {
    for (int i = 1; i <= 2 && !chosen; ++i)
      if (CRtspEvents* s = Session(D, i); s && s->m_bRenderMedia && SessionHasMediaParam(s)) chosen = s, n = i;
    if (!chosen) {
      if (AwaitsStream(D))
        WriteLog(6, "CRecSchemeManager:Have't find media render stream, record refued.DevName=%s", D.DevName);
      return;
    }
    recordedType = D.CurStreamType;
  } else if (!D.IsWatching || rendersType) {
    if (!CarriesType(D.pRtspEvent1, type) && !CarriesType(D.pRtspEvent2, type)) AddWatch(&M, type, 0, 0);
    for (int i = 1; i <= 2 && !chosen; ++i)
      if (CRtspEvents* s = Session(D, i); CarriesType(s, type) && SessionHasMediaParam(s)) chosen = s, n = i;
    if (!chosen) {
      if (AwaitsStream(D)) WriteLog(3, "CRecSchemeManager:DevName=%s waiting record stream", D.DevName);
      return;
    }
  } else {
    return;
  }
  chosen->SetRecAudio(S.RecAudio);
  const long id = chosen->m_lStreamId;
  const long fileId = chosen->StartRecord(id, slotLength, S.RecFileTime, D.RecSavePath, S.ReccordType, 0);
  const std::string key = CRecordTroubles::DeviceKey(D.DevName, D.DevId);
  if (fileId <= 0) {
    // Tried again on every pass (after a failed write, once there is room);
    // said once until a start succeeds.
    if (m_troubles.Begin(key, CRecordTroubles::Kind::kStartFailed, D.DevName, D.RecSavePath, WallSeconds(now.tm)))
      WriteLog(6,
               "CRecSchemeManager:pRtspEvent%d start record failed, error=%ld, StreamId=%ld, DevName=%s, SavePath=%s",
               n, fileId, id, D.DevName, D.RecSavePath);
    return;
  }
  m_troubles.End(key, D.DevName);
  m_awaitedStreams.erase(key);
  D.CurRecStreamType = recordedType;
  D.IsRecording = 1;
  D.RecTimeDuration = slot.TimeDuration;
  kavo::CopyField(D.RecSchemeName, S.SchemeName);
  ReportRecState(D, 2);
  WriteLog(6, "CRecSchemeManager:pRtspEvent%d start record success, FileId=%ld, DevName=%s, SavePath=%s", n, fileId,
           D.DevName, D.RecSavePath);
}

void CRecSchemeManager::StopSession(DevInfo& D, int n) {
  CRtspEvents* s = Session(D, n);
  if (!s) return;
  if (s->m_lStreamId != 0 && s->m_bRecording) {
    WriteLog(6, "CRecSchemeManager::OnStopRecord(): RtspEvent%d Stop Record, DevName=%s", n, D.DevName);
    s->StopRecord();
  }
  if (s->m_bRenderMedia) return;
  WriteLog(6, "CRecSchemeManager::OnStopRecord(): RtspEvent%d Stop decoder delete stream id=%ld, DevName=%s", n,
           s->m_lStreamId.load(), D.DevName);
  // A stream a relay peer or the alarm-linkage window still shows stays,
  // and so does its id in the record, through which the session's events
  // find the device.
  const bool inUse = s->m_bRelayActive || s->HasAlarmPlayer();
  if (!inUse) s->StopAllThread();
  s->CloseAllDecoder();
  if (!inUse) (n == 1 ? D.StreamId1 : D.StreamId2) = 0;
}

void CRecSchemeManager::OnStopRecord(RecSchemeInfo* scheme, const char* schemeName, int slot) {
  if (!scheme || !schemeName) return;
  // The pass holds the lock already; the main window's exit step calls this
  // after both recording threads have ended, while other workers may still
  // walk the device list.
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  // The records that record for this strategy (none, for a strategy that is
  // off, in every pass), then those of them its members stand for.
  std::vector<DevInfo*> recording;
  for (DevInfo& D : g_lstDevInfo)
    if (Same(D.RecSchemeName, schemeName)) recording.push_back(&D);
  if (recording.empty()) return;
  std::unordered_map<std::string, std::vector<const DevInfo*>> members;
  for (const DevInfo& M : scheme->lstDevInfo) members[M.DevName].push_back(&M);
  for (DevInfo* D : recording) {
    const auto named = members.find(D->DevName);
    if (named == members.end() || std::none_of(named->second.begin(), named->second.end(),
                                               [&](const DevInfo* M) { return IsSameDevice(*D, *M); }))
      continue;
    // A recording that another slot started goes on; the devices after it
    // are still looked at (they may belong to this slot).
    if (slot > 0 && slot != D->RecTimeDuration) continue;
    StopSession(*D, 1);
    StopSession(*D, 2);
    D->IsRecording = 0;
    D->RecTimeDuration = 0;
    D->MotionAlarmCode = 0;
    D->IOAlarmCode = 0;
    std::memset(D->RecSchemeName, 0, sizeof D->RecSchemeName);
    ReportRecState(*D, 3);
  }
}

void CRecSchemeManager::ReportRecState(const DevInfo& dev, int state) {
  std::string key = m_env.localMac() + ":" + dev.IPAddr;
  if (key.size() > 259) key.resize(259);
  int channel = 0;
  if (dev.DevType == DEV_TYPE_DVS || dev.DevType == DEV_TYPE_NVR) {
    const char* name = dev.DevName;
    const char* dash = std::strrchr(name, '-');
    const char* p = dash ? dash + 1 : name;
    for (; *p >= '0' && *p <= '9' && channel < 100000000; ++p) channel = channel * 10 + (*p - '0');
  }
  m_env.reportState(key.c_str(), channel, state);
  // The device tree belongs to the user-interface thread, which may be
  // waiting for g_csDevInfo now: it is told, never called.
  m_env.post(m_pNotify, WM_REFRESH_DEVSTATUS);
}

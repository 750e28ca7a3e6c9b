#pragma once
// The record scheduler: every 200 ms, holding g_csDevInfo, it walks the
// recording strategies, their time slots and their member devices, and for
// each device inside an active slot chooses the storage path (moving on
// when one runs under 5 GiB), builds the day folder, opens a record stream
// when no session of the device carries the wanted stream type, and starts,
// restarts or stops the recording on one of the device's two sessions.
// Motion and input strategies only keep the stream and the folder ready;
// an alarm that the main window leaves in the device record starts their
// recording on the next pass (StartAlarmRec) for DetRecTime seconds.
//
// A recording that ends by itself (its file could not be written, the disk
// is full) is seen on the next pass: the device becomes idle, its state is
// reported, and a new file is started once the storage path has room again.
// A storage path that does not exist, or whose disk is not mounted (it was
// a mount point when last recorded on and lies on its parent's disk now),
// is missing: its recordings stop, nothing is made there, and they resume
// when it is back. Each
// such episode is logged and told to the operator once, and once more when
// it is over (CRecordTroubles). A file the full disk cut short is finished
// (outside the lock) as soon as its disk has room for it.
//
// Lock order: g_csDevInfo, then a session's own locks. Workers never touch
// widgets: state changes reach the main window as WM_REFRESH_DEVSTATUS.
#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "core/Records.h"
#include "recording/RecordEnv.h"
#include "recording/RecordThread.h"
#include "recording/RecordTroubles.h"
#include "recording/StorageDisks.h"

class CMsgTarget;
class CRtspEvents;

class CRecSchemeManager : public CRecordThread {
 public:
  explicit CRecSchemeManager(CMsgTarget* notify, RecordEnv env = {});
  ~CRecSchemeManager() override;

  // Stops the recordings the strategy started (slot 0: whatever slot).
  void OnStopRecord(RecSchemeInfo* scheme, const char* schemeName, int slot);
  // state 2: a recording started, 3: it stopped.
  void ReportRecState(const DevInfo& dev, int state);
  // Opens a stream of the wanted type (1 main, 0 sub) for recording on a
  // free session of the device that R names. -1 refused, 0 nothing done,
  // 1 or 2 the session tried.
  int AddWatch(DevInfo* R, int streamType, int preRecTime, int recAudio);
  // Starts the alarm recording of a device that does not record, when an
  // active slot of a matching strategy holds it.
  void StartAlarmRec(DevInfo& D);
  void OnStopAlmRecord(const DevInfo& dev, int startType);

  // One pass, as the thread runs it (the caller holds g_csDevInfo).
  void Pass() override;
  // Finishes the record files a full disk cut short once there is room.
  void AfterPass() override;

 private:
  struct Now {
    std::tm tm{};
    int dayOfWeek = 0;  // 1 Sunday .. 7 Saturday
    int seconds = 0;    // of the day
  };
  Now TakeNow() const;
  static bool SlotActive(const RecTime& slot, const Now& now);
  // `records`: the device records of the member (its name and id), in list order.
  void RunMember(RecSchemeInfo& S, const RecTime& slot, int slotLength, DevInfo& M,
                 const std::vector<DevInfo*>& records, const Now& now);
  // False when the device is to be skipped this pass.
  bool RunDevice(RecSchemeInfo& S, const RecTime& slot, int slotLength, DevInfo& M, DevInfo& D, const Now& now);
  void PrepareAlarmStream(RecSchemeInfo& S, DevInfo& D);
  bool StorageFull(const std::string& path);
  bool Failover(RecSchemeInfo& S, DevInfo& D, int slotLength, const Now& now, uint64_t freeBytes);
  void Restart(DevInfo& D, const RecSchemeInfo& S, int slotLength, const std::string& folder, bool failover);
  void StartSchedule(RecSchemeInfo& S, const RecTime& slot, int slotLength, DevInfo& M, DevInfo& D, const Now& now);
  // False (told once) while the storage path does not exist.
  bool StoragePresent(const std::string& storage, const Now& now);
  // Ends a recording that ended by itself; false when D's recording runs.
  // Stops a recording that cannot go on (its file failed, its disk is gone).
  void StopEndedRecording(const RecSchemeInfo& S, DevInfo& D);
  bool EndFailedRecording(const RecSchemeInfo& S, DevInfo& D, const std::string& storage, const Now& now);
  // True while a device whose recording failed waits before it starts anew.
  bool WaitsAfterFailure(const DevInfo& D, const std::string& storage, const Now& now);
  std::string DayFolder(const RecSchemeInfo& S, const DevInfo& D, int path, const Now& now) const;
  void StopSession(DevInfo& D, int n);

  CMsgTarget* m_pNotify;
  RecordEnv m_env;
  std::string m_unreadableSpaceLogged;  // the path whose unreadable space was last logged
  int64_t m_lastCutFilesTry = 0;        // steady milliseconds of the last look at cut files
  static constexpr int64_t kCutFilesPauseMs = 1000;
  std::set<std::string> m_lowSpaceLogged;  // paths under 5 GiB, logged once until they have room again
  CRecordTroubles m_troubles;
  // Devices whose record stream is awaited and said so (DeviceKey): the
  // log says it once, not at every pass, until the recording starts.
  std::set<std::string> m_awaitedStreams;
  // True the first time the device's record stream is awaited (to be said).
  bool AwaitsStream(const DevInfo& D);
  CStorageDisks m_disks;  // the disk each storage path was last recorded on
};

// Whether a session has its first media parameters.
bool SessionHasMediaParam(const CRtspEvents* session);

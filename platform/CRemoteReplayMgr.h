#pragma once
// The replays, day replays and downloads this client serves to relay
// peers, by key (counted from 1). Used on the user-interface thread only:
// the request handlers register threads, the peers' control requests reach
// them here, and each thread's end message removes it.
#include <map>
#include <memory>
#include <string>

#include "platform/CDownloadThread.h"
#include "platform/CReplayByDateThread.h"
#include "platform/CReplayThread.h"

class CRemoteReplayMgr {
 public:
  ~CRemoteReplayMgr();

  // Give the thread the next key and keep it; 0 for a null thread.
  int AddReplay(CReplayThread* thread);
  int AddDownload(CDownloadThread* thread);
  int AddReplayByDate(CReplayByDateThread* thread);

  // A peer's control reaches the thread of its file and session only.
  void SetReplaySpeed(const char* path, int code, LPARAM sessionId);
  void ControlReplay(const char* path, int code, LPARAM sessionId);
  void SeekReplay(const char* path, int second, LPARAM sessionId);
  void StopDownload(const char* path, LPARAM sessionId);
  void SetReplayByDateSpeed(const char* key, int channel, int code, LPARAM sessionId);
  void ControlReplayByDate(const char* key, int channel, int code, LPARAM sessionId);
  void SeekReplayByDate(const char* key, int channel, int second, LPARAM sessionId);

  // The end messages: stop (wait for) the thread, delete it, forget it.
  void RemoveReplay(int key);
  void RemoveDownload(int key);
  void RemoveReplayByDate(int key);
  // At close: every replay tells its peer it stopped; every thread, the
  // downloads too, is stopped and deleted (none may outlive the SDK).
  void StopAll();

  size_t ReplayCount() const { return m_replays.size(); }
  size_t DownloadCount() const { return m_downloads.size(); }
  size_t ReplayByDateCount() const { return m_dayReplays.size(); }

 private:
  CReplayThread* FindReplay(const char* path, LPARAM sessionId);
  CReplayByDateThread* FindDay(const char* key, int channel, LPARAM sessionId);

  int m_nextKey = 1;
  std::map<int, std::unique_ptr<CReplayThread>> m_replays;
  std::map<int, std::unique_ptr<CDownloadThread>> m_downloads;
  std::map<int, std::unique_ptr<CReplayByDateThread>> m_dayReplays;
};

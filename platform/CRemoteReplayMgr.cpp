/*
 * Owns the serving threads in three maps and routes peers' controls to them. An Add call stores a
 * thread under a fresh key, the thread's end message brings that key back, and the matching Remove
 * call deletes it. Controls know no keys, so they search by what the peer can name, and one that
 * matches no thread is dropped. There is no locking, so the calls must all come from one thread.
 */
#include "platform/CRemoteReplayMgr.h"

#include <cstring>

namespace {

// Each table keeps its threads under keys drawn from one count.
template <class Map>
int AddTo(Map& map, int& nextKey, typename Map::mapped_type::element_type* thread) {
  if (!thread) return 0;
  // The thread must know its key, because its end message carries it back to the Remove call. With
  // the count at 7 it gets key 7 and the next thread, in whichever table, gets 8. The map takes
  // ownership, and the result is 1, not the key.
  thread->SetKey(nextKey);
  map[nextKey++].reset(thread);
  return 1;
}

// A file session is named by the peer's path and its session id.
template <class Map>
typename Map::mapped_type::element_type* FindFile(Map& map, const char* path, LPARAM sessionId) {
  // A null path matches nothing. If two threads share path and session id, the one with the lower
  // key is found.
  for (auto& [key, t] : map)
    if (path && std::strcmp(t->Path(), path) == 0 && t->SessionId() == sessionId) return t.get();
  return nullptr;
}

template <class Map>
void RemoveFrom(Map& map, int key) {
  auto it = map.find(key);
  // An unknown key is ignored, as when an end message arrives after StopAll has emptied the table.
  if (it == map.end()) return;
  it->second->StopThread();
  map.erase(it);
}

}  // namespace

CRemoteReplayMgr::~CRemoteReplayMgr() { StopAll(); }

int CRemoteReplayMgr::AddReplay(CReplayThread* thread) { return AddTo(m_replays, m_nextKey, thread); }
int CRemoteReplayMgr::AddDownload(CDownloadThread* thread) { return AddTo(m_downloads, m_nextKey, thread); }
int CRemoteReplayMgr::AddReplayByDate(CReplayByDateThread* thread) { return AddTo(m_dayReplays, m_nextKey, thread); }

CReplayThread* CRemoteReplayMgr::FindReplay(const char* path, LPARAM sessionId) {
  return FindFile(m_replays, path, sessionId);
}

CReplayByDateThread* CRemoteReplayMgr::FindDay(const char* key, int channel, LPARAM sessionId) {
  // A day replay spans several files, so it is matched by device key, channel and session id
  // instead of a path.
  for (auto& [k, t] : m_dayReplays)
    if (key && t->DeviceKey() == key && t->Channel() == channel && t->SessionId() == sessionId) return t.get();
  return nullptr;
}

void CRemoteReplayMgr::SetReplaySpeed(const char* path, int code, LPARAM sessionId) {
  if (CReplayThread* t = FindReplay(path, sessionId)) t->SetSpeed(code);
}
void CRemoteReplayMgr::ControlReplay(const char* path, int code, LPARAM sessionId) {
  if (CReplayThread* t = FindReplay(path, sessionId)) t->Control(code);
}
void CRemoteReplayMgr::SeekReplay(const char* path, int second, LPARAM sessionId) {
  if (CReplayThread* t = FindReplay(path, sessionId)) t->SeekFrame(second);
}
void CRemoteReplayMgr::StopDownload(const char* path, LPARAM sessionId) {
  // This just lowers the run flag and does not wait. The thread leaves its loop before the next
  // piece, sends no completion notice, and its end message then removes it.
  if (CDownloadThread* t = FindFile(m_downloads, path, sessionId)) t->StopRunning();
}
void CRemoteReplayMgr::SetReplayByDateSpeed(const char* key, int channel, int code, LPARAM sessionId) {
  if (CReplayByDateThread* t = FindDay(key, channel, sessionId)) t->SetSpeed(code);
}
void CRemoteReplayMgr::ControlReplayByDate(const char* key, int channel, int code, LPARAM sessionId) {
  if (CReplayByDateThread* t = FindDay(key, channel, sessionId)) t->Control(code);
}
void CRemoteReplayMgr::SeekReplayByDate(const char* key, int channel, int second, LPARAM sessionId) {
  if (CReplayByDateThread* t = FindDay(key, channel, sessionId)) t->SeekSecond(second);
}

void CRemoteReplayMgr::RemoveReplay(int key) { RemoveFrom(m_replays, key); }
void CRemoteReplayMgr::RemoveDownload(int key) { RemoveFrom(m_downloads, key); }
void CRemoteReplayMgr::RemoveReplayByDate(int key) { RemoveFrom(m_dayReplays, key); }

void CRemoteReplayMgr::StopAll() {
  for (auto& [key, t] : m_replays) {
    // NotifyStop has to come first: it sends its notice only if m_run is still set, and StopThread
    // clears that flag.
    t->NotifyStop();
    t->StopThread();
  }
  m_replays.clear();
  // Day replays need no such call, since their Run sends the stop notice itself on its way out.
  for (auto& [key, t] : m_dayReplays) t->StopThread();
  m_dayReplays.clear();
  for (auto& [key, t] : m_downloads) t->StopThread();
  m_downloads.clear();
}

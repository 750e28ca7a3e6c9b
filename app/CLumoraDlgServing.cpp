// The main window serving relay peers beyond live video: PTZ requests for
// this client's devices, and the search, replay and download of their local
// recordings. A request names a device by key (and channel); only keys with
// this client's MAC are served, and only files inside the record tree.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/CLumoraDlg.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/OleDate.h"
#include "core/WindowMessages.h"
#include "live/DevicePtz.h"
#include "platform/RelayDevList.h"
#include "platform/ServedRecords.h"
#include "playback/CSearchRecDlg.h"
#include "ptz/PeerPtzTexts.h"
#include "ptz/PtzCommands.h"
#include "recording/LocalRecSearch.h"
#include "recording/StorageSpace.h"
#include "sdk/avi/CReadAviFile.h"
#include "sdk/mirtel/IMirtelCtrl.h"
#include "sdk/relk/Relk.h"

namespace {

// Returns the SDK's block however a handler leaves.
struct OwnedBlock {
  void* block;
  ~OwnedBlock() {
    if (block) Relk_Delete(block, 1);
  }
};

// The command rule: the first record of the key's address that is not a
// numbered video server, or a video server's record whose number after the
// last '-' is the channel.
DevInfo* FindCommandDevice(const std::string& ip, int channel) {
  for (DevInfo& dev : g_lstDevInfo) {
    if (ip != dev.IPAddr) continue;
    if (dev.DevType != DEV_TYPE_DVS) return &dev;
    if (kavo::relay::NumberAfterLastDash(dev.DevName) == channel) return &dev;
  }
  return nullptr;
}

void SendOverDeviceControl(const DevInfo& dev, const std::string& text) {
  if (dev.pMirtelCtrl) dev.pMirtelCtrl->SendPtzCmd(dev.MirtelId, text.c_str());
}

}  // namespace

DevInfo* CLumoraDlg::FindPeerCommandDevice(const char* key, int channel) {
  std::string mac, ip;
  if (!kavo::relay::SplitDevKey(key, mac, ip) || mac != m_szLocalMac) return nullptr;
  return FindCommandDevice(ip, channel);
}

LRESULT CLumoraDlg::OnRelkReqPtzDirection(_RELK_PTZ_REQ* request) {
  OwnedBlock owned{request};
  if (!request) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  if (DevInfo* dev = FindPeerCommandDevice(request->szKey, request->nChannel))
    SendOverDeviceControl(*dev, ptz::PeerDirectionText(request->nCode, request->nPan, request->nTilt));
  return 0;
}

LRESULT CLumoraDlg::OnRelkReqPresetList(_RELK_KEY_REQ* request) {
  OwnedBlock owned{request};
  if (!request) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  // The device's answer comes back as a PTZ response, which the PTZ panel hands to the peer.
  if (DevInfo* dev = FindPeerCommandDevice(request->szKey, request->nChannel))
    SendOverDeviceControl(*dev, ptz::kPresetListRequest);
  return 0;
}

LRESULT CLumoraDlg::OnRelkReqPtzPreset(_RELK_PRESET_BLOCK* request) {
  OwnedBlock owned{request};
  if (!request) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  DevInfo* dev = FindPeerCommandDevice(request->szKey, request->nChannel);
  if (!dev) return 0;
  // The SDK ends the peer's text inside its field; strnlen keeps it there.
  const std::string text(request->szText, strnlen(request->szText, sizeof request->szText));
  live::SendPtzText(*dev, dev, live::WrapForRecorderChannel(*dev, text));
  return 0;
}

LRESULT CLumoraDlg::OnRelkReqPtzAdvance(_RELK_PTZ_REQ* request) {
  OwnedBlock owned{request};
  if (!request) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  // The advanced request carries its code in the first speed word.
  if (DevInfo* dev = FindPeerCommandDevice(request->szKey, request->nChannel)) MakeImageCmdXml(dev, request->nPan);
  return 0;
}

void CLumoraDlg::MakeImageCmdXml(DevInfo* dev, int code) {
  if (dev) SendOverDeviceControl(*dev, ptz::PeerAdvancedText(code));
}

// ------------------------------------------------------------------ recordings

namespace {

// A recording this program's recorder still writes: it cannot be opened for
// replay until its file is closed.
bool IsOpenHere(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && COpenFiles::Snapshot().Contains(st.st_dev, st.st_ino);
}

// The request's key names one of this client's devices: its MAC is ours.
bool IsOwnKey(const char* key, const char* localMac, std::string* ip = nullptr) {
  std::string mac, address;
  if (!kavo::relay::SplitDevKey(key, mac, address) || mac != localMac) return false;
  if (ip) *ip = address;
  return true;
}

// The file a peer names for one of our devices, if it is one of that
// device's record files; refusals are logged.
std::string ServedFile(const char* key, const char* localMac, const char* requested) {
  std::string ip;
  if (!IsOwnKey(key, localMac, &ip)) return {};
  std::vector<std::string> roots;
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    roots = kavo::serving::RecordRoots(g_lstRecSchemeInfo, ip);
  }
  std::string path = kavo::serving::ConfineToRecordFiles(requested ? requested : "", roots);
  if (path.empty())
    WriteLog(3, "CLumoraDlg: a peer asked for a file that is no recording of %s, refused: %s", key, requested);
  return path;
}

// A thread serving one file to a peer: the peer's own path names the
// session in its controls, the confined path is the file it opens.
template <class Thread>
Thread* NewFileSession(CMsgTarget* owner, const _RELK_FILE_REQ& request, const std::string& path, LPARAM sessionId) {
  auto* thread = new Thread(owner);
  thread->SetRequest(&request);
  thread->SetServedFile(path);
  thread->SetSessionId(sessionId);
  return thread;
}

}  // namespace

LRESULT CLumoraDlg::OnRelkReqReplaySearch(_RELK_SEARCH_REQ* request, LPARAM requestId) {
  OwnedBlock owned{request};
  if (!request) return 0;
  auto fail = [&] {
    Relk_RspReplaySearch(1, request->nLink, requestId, request->szKey, request->nStream, request->nSource, 0, nullptr);
    return 0;
  };
  kavo::serving::SearchCriteria criteria;
  // A key of another client's device is never answered from ours, even where the addresses repeat.
  if (!IsOwnKey(request->szKey, m_szLocalMac, &criteria.address)) return fail();
  if (!kavo::serving::ParsePeerTime(request->szStart, criteria.start) ||
      !kavo::serving::ParsePeerTime(request->szEnd, criteria.end))
    return fail();
  criteria.media = kavo::serving::MediaFromPeer(request->nMedia);
  criteria.stream = kavo::serving::StreamFromPeer(request->nStream);
  criteria.recType = kavo::serving::RecTypeFromPeer(request->nRecType);
  criteria.minSize = kavo::serving::SizeLimitFromPeer(request->llMinSize);
  criteria.maxSize = kavo::serving::SizeLimitFromPeer(request->llMaxSize);
  if (request->nSource != 1) return SearchDevRecFile(*request, requestId, criteria) ? 0 : fail();
  std::vector<kavo::serving::SearchFolder> plan;
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    plan = kavo::serving::PlanLocalSearch(g_lstRecSchemeInfo, criteria);
  }
  // The disk is read on the search thread, which answers the peer itself.
  const _RELK_SEARCH_REQ asked = *request;
  const bool queued = m_searchWorker.Post([asked, requestId, plan, criteria](const std::atomic<bool>& cancel) {
    const std::vector<kavo::serving::FoundFile> files = kavo::serving::RunLocalSearch(plan, criteria, &cancel);
    if (cancel) return;
    const std::string text = kavo::serving::FileListText(files, kRelkMaxFileListText);
    Relk_RspReplaySearch(text.empty() ? 1 : 0, asked.nLink, requestId, asked.szKey, asked.nStream, asked.nSource,
                         text.empty() ? 0 : static_cast<int>(files.size()), text.empty() ? nullptr : text.c_str());
  });
  return queued ? 0 : fail();
}

// The device's own recordings: the device is asked, and the record search
// page answers the peer with the device's next file list (or a failure
// when none comes in time).
bool CLumoraDlg::SearchDevRecFile(const _RELK_SEARCH_REQ& request, LPARAM requestId,
                                  const kavo::serving::SearchCriteria& criteria) {
  if (!m_pSearchRecDlg) return false;
  IMirtelCtrl* control = nullptr;
  long mirtelId = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (const DevInfo& dev : g_lstDevInfo)
      if (criteria.address == dev.IPAddr && dev.pMirtelCtrl) {
        control = dev.pMirtelCtrl;
        mirtelId = dev.MirtelId;
        break;
      }
  }
  const std::string query = kavo::serving::DeviceRecordQuery(criteria, request.nPage);
  if (!control || control->SendSystemMsg(mirtelId, "SYSTEM_CONTROL_MESSAGE", 1021, 0, query.c_str()) != 0) return false;
  const _RELK_SEARCH_REQ asked = request;
  m_pSearchRecDlg->AddPendingPlatformSearch(mirtelId, [asked, requestId](int result, int count,
                                                                         const std::string* text) {
    const bool found = result == 0 && text && !text->empty();
    Relk_RspReplaySearch(found ? 0 : 1, asked.nLink, requestId, asked.szKey, asked.nStream, asked.nSource,
                         found ? count : 0, found ? text->c_str() : nullptr);
  });
  return true;
}

LRESULT CLumoraDlg::OnRelkReqReplaySearchByDate(_RELK_DATE_SEARCH_REQ* request, LPARAM requestId) {
  OwnedBlock owned{request};
  if (!request) return 0;
  _REC_DAY_INFO day;
  std::string ip;
  const int year = request->nYear & 0xFFFF, month = request->nMonth & 0xFFFF, dayOfMonth = request->nDay & 0xFF;
  // A foreign key or a date that is none gets the empty day, as a day without recordings does.
  if (IsOwnKey(request->szKey, m_szLocalMac, &ip) && month >= 1 && month <= 12 && dayOfMonth >= 1) {
    day.ipAddr = ip.substr(0, 31);
    day.year = static_cast<uint16_t>(year);
    day.month = static_cast<uint16_t>(month);
    day.day = static_cast<uint8_t>(dayOfMonth);
    day.channel = request->nChannel;
    recsearch::SearchLocalRecByDate(&day);
  }
  const OleDate date = OleDate::FromDateTime(year, month, dayOfMonth, 0, 0, 0);
  Relk_RspReplaySearchByDate(0, request->nLink, requestId, request->szKey, request->nChannel, day.minuteMap.data(),
                             date.dt);
  return 0;
}

LRESULT CLumoraDlg::OnRelkReqReplayStart(_RELK_FILE_REQ* request, LPARAM sessionId) {
  OwnedBlock owned{request};
  if (!request) return 0;
  const std::string path = ServedFile(request->szKey, m_szLocalMac, request->szPath);
  CReadAviFile probe;
  if (path.empty() || !probe.Open(path)) {
    const int refusal = !path.empty() && IsOpenHere(path) ? kRelkStillRecording : 1;
    Relk_RspReplayStart(refusal, request->nLink, sessionId, request->szKey, request->nWord40, request->nWord44, nullptr,
                        nullptr, request->szPath, 0);
    return 0;
  }
  probe.Close();
  auto* thread = NewFileSession<CReplayThread>(this, *request, path, sessionId);
  m_replayMgr.AddReplay(thread);
  thread->Start();
  return 0;
}

LRESULT CLumoraDlg::OnRelkReqDloadStart(_RELK_FILE_REQ* request, LPARAM sessionId) {
  OwnedBlock owned{request};
  if (!request) return 0;
  const std::string path = ServedFile(request->szKey, m_szLocalMac, request->szPath);
  FILE* probe = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  if (!probe) {
    Relk_RspDloadStart(1, request->nLink, sessionId, request->szKey, request->nWord40, request->nWord44, 1, 0, 0,
                       request->szPath);
    return 0;
  }
  std::fclose(probe);
  auto* thread = NewFileSession<CDownloadThread>(this, *request, path, sessionId);
  m_replayMgr.AddDownload(thread);
  thread->Start();
  return 0;
}

LRESULT CLumoraDlg::OnRelkReqReplayStartByDate(_RELK_DATE_REQ* request, LPARAM sessionId) {
  OwnedBlock owned{request};
  if (!request) return 0;
  if (!IsOwnKey(request->szKey, m_szLocalMac)) {
    Relk_NotifyReplayStopByDate(request->nLink, sessionId, request->szKey, request->nChannel);
    return 0;
  }
  auto* thread = new CReplayByDateThread(this);
  thread->SetRequest(request);
  thread->SetSessionId(sessionId);
  m_replayMgr.AddReplayByDate(thread);
  thread->Start();
  return 0;
}

LRESULT CLumoraDlg::OnRelkReplayRequest(UINT msg, _RELK_REPLAY_CTRL* request, LPARAM sessionId) {
  OwnedBlock owned{request};
  if (!request) return 0;
  switch (msg) {
    case WM_RELK_REQ_REPLAY_CONTROL: m_replayMgr.ControlReplay(request->szPath, request->nValue, sessionId); break;
    case WM_RELK_REQ_REPLAY_SEEK: m_replayMgr.SeekReplay(request->szPath, request->nValue, sessionId); break;
    case WM_RELK_REQ_REPLAY_SPEED: m_replayMgr.SetReplaySpeed(request->szPath, request->nValue, sessionId); break;
    case WM_RELK_REQ_DLOAD_STOP: m_replayMgr.StopDownload(request->szPath, sessionId); break;
    default: break;
  }
  return 0;
}

LRESULT CLumoraDlg::OnRelkDayReplayRequest(UINT msg, _RELK_DATE_CTRL* request, LPARAM sessionId) {
  OwnedBlock owned{request};
  if (!request) return 0;
  const char* key = request->szKey;
  switch (msg) {
    case WM_RELK_REQ_REPLAY_CONTROL_BYDATE:
      m_replayMgr.ControlReplayByDate(key, request->nChannel, request->nValue, sessionId);
      break;
    case WM_RELK_REQ_REPLAY_SEEK_BYDATE:
      m_replayMgr.SeekReplayByDate(key, request->nChannel, request->nValue, sessionId);
      break;
    case WM_RELK_REQ_REPLAY_SPEED_BYDATE:
      m_replayMgr.SetReplayByDateSpeed(key, request->nChannel, request->nValue, sessionId);
      break;
    default: break;
  }
  return 0;
}

bool CLumoraDlg::IsServingMessage(UINT msg) {
  return msg == WM_REPLAY_SESSION_END || msg == WM_DLOAD_SESSION_END || msg == WM_REPLAYBYDATE_SESSION_END;
}

LRESULT CLumoraDlg::OnServingMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  void* block = reinterpret_cast<void*>(wParam);
  switch (msg) {
    case WM_REPLAY_SESSION_END: m_replayMgr.RemoveReplay(static_cast<int>(wParam)); return 0;
    case WM_DLOAD_SESSION_END: m_replayMgr.RemoveDownload(static_cast<int>(wParam)); return 0;
    case WM_REPLAYBYDATE_SESSION_END: m_replayMgr.RemoveReplayByDate(static_cast<int>(wParam)); return 0;
    case WM_RELK_REQ_REPLAY_SEARCH: return OnRelkReqReplaySearch(static_cast<_RELK_SEARCH_REQ*>(block), lParam);
    case WM_RELK_REQ_REPLAY_SEARCH_BYDATE:
      return OnRelkReqReplaySearchByDate(static_cast<_RELK_DATE_SEARCH_REQ*>(block), lParam);
    case WM_RELK_REQ_REPLAY_START: return OnRelkReqReplayStart(static_cast<_RELK_FILE_REQ*>(block), lParam);
    case WM_RELK_REQ_DLOAD_START: return OnRelkReqDloadStart(static_cast<_RELK_FILE_REQ*>(block), lParam);
    case WM_RELK_REQ_REPLAY_START_BYDATE:
      return OnRelkReqReplayStartByDate(static_cast<_RELK_DATE_REQ*>(block), lParam);
    case WM_RELK_REQ_REPLAY_CONTROL:
    case WM_RELK_REQ_REPLAY_SEEK:
    case WM_RELK_REQ_REPLAY_SPEED:
    case WM_RELK_REQ_DLOAD_STOP: return OnRelkReplayRequest(msg, static_cast<_RELK_REPLAY_CTRL*>(block), lParam);
    case WM_RELK_REQ_REPLAY_CONTROL_BYDATE:
    case WM_RELK_REQ_REPLAY_SEEK_BYDATE:
    case WM_RELK_REQ_REPLAY_SPEED_BYDATE:
      return OnRelkDayReplayRequest(msg, static_cast<_RELK_DATE_CTRL*>(block), lParam);
    default: return -1;  // not a serving message
  }
}

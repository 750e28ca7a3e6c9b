/*
 * Carries device-control events to the UI thread by two routes. Status, PTZ, AUX and alarm events
 * are pushed under a key into a folding queue, and their handlers then post window messages to the
 * page concerned. Media data, parameters, replay states and download progress first reserve room
 * in a byte count and then run in order through RunOnUiThread; a refused reservation drops the
 * event. The host and its windows are looked up inside the deferred handlers, so they are those
 * present at delivery. Texts and data are copied first, because the handlers run after the
 * callback may have returned.
 */
#include "live/CMirtelEvents.h"

#include <QCoreApplication>
#include <QThread>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/WindowMessages.h"
#include "live/DevAlarm.h"
#include "live/DevAlarmBlock.h"
#include "live/ILiveHost.h"
#include "live/LiveMessages.h"
#include "sdk/mirtel/MirtelProtocol.h"
#include "sys/MsgTarget.h"

namespace {

std::unique_ptr<LiveTextMsg> Text(const char* text) {
  auto msg = std::make_unique<LiveTextMsg>();
  msg->text = text ? text : "";
  return msg;
}

WPARAM W(long v) { return static_cast<WPARAM>(v); }
LPARAM L(long v) { return static_cast<LPARAM>(v); }

}  // namespace

// The byte count is held by shared_ptr because events still waiting for the UI thread lower it
// when they go, which may be after this object is gone.
CMirtelEvents::CMirtelEvents()
    : m_queue(CUiEventQueue::Create(kQueueCapacity, kFoldInterval)),
      m_mediaBytes(std::make_shared<std::atomic<size_t>>(0)) {}

// Streaming events keep their order (parameters before data, the end of a
// playback after its last frame), so they are not coalesced but counted:
// each costs its bytes plus kEventCost until the UI thread has run it.
bool CMirtelEvents::ReserveMedia(long id, size_t bytes) {
  const size_t cost = bytes + kEventCost;
  // fetch_add returns the old total, so cost is added again to compare the new one. Reserving
  // before checking keeps two threads from both taking the last room. With 16776000 pending, a
  // 1000-byte event costs 1256 and makes 16777256, above the limit of 16777216, so it is taken
  // back.
  if (m_mediaBytes->fetch_add(cost) + cost <= kMaxMediaBytes) return true;
  m_mediaBytes->fetch_sub(cost);
  // Logs the 1st, 1001st, 2001st drop and so on, so a long stall does not flood the log.
  if (m_mediaDropped++ % 1000 == 0)
    WriteLog(3, "CMirtelEvents: the UI is behind, media events of MirtelId=%ld dropped", id);
  return false;
}

std::shared_ptr<void> CMirtelEvents::Releaser(size_t bytes) const {
  // The pointer is null, yet the deleter still runs when the last owner goes. The event's closure
  // holds it, so the room is given back even if the closure is destroyed without being run.
  return std::shared_ptr<void>(nullptr, [pending = m_mediaBytes, cost = bytes + kEventCost](void*) {
    pending->fetch_sub(cost);
  });
}

void CMirtelEvents::Post(long id, Kind kind, long code, std::function<void()> deliver) {
  // The queue hands over a repeat count, which these events ignore; only alarms use it.
  m_queue->Push(CUiEventQueue::Key{id, kind, code}, [deliver = std::move(deliver)](unsigned long) { deliver(); });
}

long CMirtelEvents::StatusNotify(long id, long type, const char* text) {
  // The component's own connection states keep their order (online after
  // offline must not fold into an earlier online); only what a device
  // reports is coalesced.
  const long code = mirtel::DeviceMaySendStatus(static_cast<int32_t>(type)) ? type : -(++m_ownStatusSeq);
  Post(id, kStatusKind, code, [id, type, text = std::string(text ? text : "")] {
    ILiveHost* host = LiveHost();
    switch (type) {
      case 15: PostMessage(host->MaintenancePage(), WM_DEV_FILE_TRANSFER, W(id), 15); break;
      case 16:
      case 17:
        PostMessage(host->MaintenancePage(), WM_DEV_FILE_TRANSFER, W(id), L(type));
        PostMessage(host->RecordSearchPage(), WM_DEV_FILE_TRANSFER, W(id), L(type));
        break;
      case 26: PostOwnedMessage(host->MainWnd(), WM_NVR_CHANNEL_COUNT, W(id), Text(text.c_str())); break;
      case 27: PostOwnedMessage(host->MainWnd(), WM_AUX_RESPONSE_TEXT, W(id), Text(text.c_str())); break;
      case 30: PostOwnedMessage(host->RecordSearchPage(), WM_DEV_DOWNLOAD_PROGRESS, W(id), Text(text.c_str())); break;
      default: PostMessage(host->MainWnd(), WM_DEV_STATUS_RESPONSE, W(id), L(type)); break;
    }
  });
  return 0;
}

long CMirtelEvents::PTZResponse(long id, long codeWord, const char* text) {
  // The key holds only the code part of the word, so replies that differ in their result alone
  // share one key.
  Post(id, kPtzKind, MirtelWordCode(codeWord), [id, text = std::string(text ? text : "")] {
    auto msg = std::make_unique<PtzResponseMsg>();
    msg->nMirtelId = id;
    msg->text = text;
    PostOwnedMessage(LiveHost()->PtzPanel(), WM_PTZ_RESPONSE, W(id), std::move(msg));
  });
  return 0;
}

long CMirtelEvents::AUXResponse(long id, long codeWord, const char* text) {
  Post(id, kAuxKind, MirtelWordCode(codeWord),
       [id, codeWord, copy = std::string(text ? text : "")] { AuxResponseOnUi(id, codeWord, copy.c_str()); });
  return 0;
}

// Runs on the UI thread and picks page and message by code. The place of the id differs: record
// lists carry it in WPARAM, version replies inside the payload, and the others in LPARAM.
void CMirtelEvents::AuxResponseOnUi(long id, long codeWord, const char* text) {
  ILiveHost* host = LiveHost();
  const long r = MirtelWordResult(codeWord);
  const long code = MirtelWordCode(codeWord);
  switch (code) {
    case 1021:
    case 3001:
      if (r != 0) break;
      WriteLog(6, "CMirtelEvents::AUXResponse(): record list, code=%ld, id=%ld", code, id);
      PostOwnedMessage(host->RecordSearchPage(), code == 1021 ? WM_REMOTE_RECFILE_RESPONSE : WM_NVR_RECFILE_RESPONSE,
                       W(id), Text(text));
      break;
    case 1012:
    // The result is not tested here; the whole code word travels in the payload, so the page can
    // still split it.
    case 1014: {
      WriteLog(6, "CMirtelEvents::AUXResponse(): system version, code=%ld, id=%ld", code, id);
      auto msg = std::make_unique<MaintAuxResponseMsg>();
      msg->nMirtelId = id;
      msg->nCodeWord = codeWord;
      msg->text = text ? text : "";
      PostOwnedMessage(host->MaintenancePage(), WM_MAINT_AUX_RESPONSE, W(code), std::move(msg));
      break;
    }
    case 1002:
      if (r != 0) break;
      WriteLog(6, "CMirtelEvents::AUXResponse(): configuration restored, id=%ld", id);
      PostMessage(host->MaintenancePage(), WM_MAINT_AUX_RESPONSE, 1002, L(id));
      // Shares its message with the version replies but carries the id where they carry an owned
      // payload, so the receiver must look at WPARAM before it touches LPARAM.
      break;
    case 1017:
      WriteLog(6, "CMirtelEvents::AUXResponse(): storage format, result=%ld, id=%ld", r, id);
      PostMessage(host->MaintenancePage(), WM_STORAGE_FORMAT_RESULT, W(r), L(id));
      break;
    case 1018:
      WriteLog(6, "CMirtelEvents::AUXResponse(): storage unmount, result=%ld, id=%ld", r, id);
      PostMessage(host->MaintenancePage(), WM_STORAGE_UNMOUNT_RESULT, W(r), L(id));
      break;
    case 1009:
      WriteLog(6, "CMirtelEvents::AUXResponse(): code 1009, result=%ld, id=%ld", r, id);
      PostMessage(host->MaintenancePage(), WM_MAINT_AUX_RESPONSE, r == 0 ? 20001 : 20002, L(id));
      // Result 0 becomes 20001 and any other result 20002; the result itself goes no further than
      // the log.
      break;
    default: break;
  }
}

long CMirtelEvents::AlarmInfoRecv(long id, const unsigned char* data, long length) {
  _DEV_ALARM_INFO info;
  // A negative length becomes 0 before the cast, which would otherwise turn it into a huge size.
  if (!DecodeDevAlarmBlock(data, length > 0 ? static_cast<size_t>(length) : 0, info)) return 0;
  {
    std::lock_guard<std::mutex> lock(m_alarmLock);
    // Compares with the last accepted alarm only, so A, B, A passes three times while A, A passes
    // once. Test and store share one lock, so two threads cannot both accept the same repeat.
    if (m_lastAlarmId == id && std::memcmp(m_lastAlarm.data(), &info, m_lastAlarm.size()) == 0) return 0;
    m_lastAlarmId = id;
    std::memcpy(m_lastAlarm.data(), &info, m_lastAlarm.size());
  }
  _DEV_ALARM_SRC key;
  std::memset(&key, 0, sizeof key);
  key.nKind = _DEV_ALARM_SRC::byMirtelId;
  key.nMirtelId = static_cast<int32_t>(id);
  // The device list is looked at on the UI thread, which owns it: this
  // thread must not wait for g_csDevInfo, since the UI thread holds it while
  // it deletes a device, which waits for this event to be delivered.
  m_queue->Push(CUiEventQueue::Key{id, kAlarmKind, info.nAlarmType}, [key, info](unsigned long count) {
    // An alarm whose device is no longer in the list at delivery is dropped; otherwise the count
    // of folded alarms goes along.
    if (FindAlarmDevice(g_lstDevInfo, key)) PostDevAlarm(LiveHost()->MainWnd(), key, &info, sizeof info, count);
  });
  return 0;
}

long CMirtelEvents::MediaDataRecv(long id, const unsigned char* data, long length, const unsigned char* frameInfo,
                                  long type) {
  if (type != MIRTEL_MEDIA_TALK && type != MIRTEL_MEDIA_NVR_REPLAY) return 0;
  if (!data || length <= 0) return 0;
  const size_t size = static_cast<size_t>(length);
  // Reserved before the copies are made, so a refused frame costs no allocation.
  if (!ReserveMedia(id, size)) return 0;
  auto bytes = std::make_shared<std::vector<unsigned char>>(data, data + length);
  auto info = std::make_shared<std::array<unsigned char, 16>>();
  // The array starts zeroed, so without frame info the handler gets 16 zero bytes and a flag of 0.
  // When given, frameInfo must hold at least 16 bytes.
  if (frameInfo) std::memcpy(info->data(), frameInfo, info->size());
  RunOnUiThread([id, type, bytes, info, done = Releaser(size)] {
    ILiveHost* host = LiveHost();
    const long len = static_cast<long>(bytes->size());
    if (type == MIRTEL_MEDIA_TALK) {
      host->OnNVRSpeakMediaData(id, bytes->data(), len, info->data());
    } else if (host->HasRecordSearchPage()) {
      int32_t flag = 0;
      // The flag is the first four bytes of the frame info, copied out because a byte array need
      // not be aligned for an int32_t.
      std::memcpy(&flag, info->data(), sizeof flag);
      host->OnMediaDataRecv(id, bytes->data(), len, info->data(), flag);
    }
  });
  return 0;
}

long CMirtelEvents::MediaParamRecv(long id, const char* text, long type) {
  std::string param = text ? text : "";
  if (!ReserveMedia(id, param.size())) return 0;
  // The closure is mutable so that the text can be moved on to the host instead of copied again.
  RunOnUiThread([id, type, param = std::move(param), done = Releaser(param.size())]() mutable {
    ILiveHost* host = LiveHost();
    if (type == MIRTEL_MEDIA_TALK) {
      WriteLog(6, "CMirtelEvents: recv nvr speak param.");
      host->OnNVRSpeakParam(id, std::move(param));
      return;
    }
    // The page may have closed while the event waited, so it is checked here and not in the
    // callback. Talk parameters need no page and were passed on above, even when empty.
    if (!host->HasRecordSearchPage()) return;
    if (param.empty()) {
      WriteLog(6, "CMirtelEvents::MediaParamRecv(): strData is null, set media param refused.");
      return;
    }
    if (type == MIRTEL_MEDIA_NVR_REPLAY) WriteLog(6, "CMirtelEvents: recv nvr replay param.");
    else WriteLog(6, "CMirtelEvents: recv IPC replay param.");
    host->OnMediaParamRecv(id, std::move(param), type == MIRTEL_MEDIA_NVR_REPLAY ? 4 : 1);
  });
  return 0;
}

long CMirtelEvents::ReplayStatusNotify(long id, long status, long value) {
  // Carries no data but still costs kEventCost, so at most 65536 such events fit in the 16 MiB
  // limit.
  if (!ReserveMedia(id, 0)) return 0;
  RunOnUiThread([id, status, value, done = Releaser(0)] {
    if (LiveHost()->HasRecordSearchPage()) LiveHost()->OnDevReplayStop(id, status, value);
  });
  return 0;
}

long CMirtelEvents::DownloadProgress(long id, long value) {
  if (!ReserveMedia(id, 0)) return 0;
  // Takes the same ordered route as the frames, so progress values reach the page in the order
  // they were raised.
  RunOnUiThread([id, value, done = Releaser(0)] {
    if (LiveHost()->HasRecordSearchPage()) LiveHost()->OnDownloadByTimeProgress(id, value);
  });
  return 0;
}

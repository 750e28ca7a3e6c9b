/*
 * Turns callbacks of the device-control component into work for the user-interface thread. Status,
 * channel and alarm events are posted to the main window as messages, while talk audio and its
 * parameters are queued on m_dispatch, whose thread runs the host calls. Data is copied before a
 * callback returns, because the receiver runs later. The last alarm block is the one piece of
 * state the callbacks share, and m_mutex guards it.
 */
#include "devices/CMirtelEvents.h"

#include <cstring>
#include <memory>

#include "core/WindowMessages.h"
#include "devices/IDevicesHost.h"
#include "sys/MsgTarget.h"

namespace {

// A null text becomes an empty string, so the receiver gets a valid object in either case.
std::unique_ptr<std::string> HeapText(const char* text) { return std::make_unique<std::string>(text ? text : ""); }

}  // namespace

CMirtelEvents::CMirtelEvents() : m_dispatch(new QObject) { std::memset(&m_lastAlarm, 0, sizeof m_lastAlarm); }

// Talk audio still queued for the user-interface thread is dropped with the
// dispatch object.
CMirtelEvents::~CMirtelEvents() { delete m_dispatch; }

long CMirtelEvents::StatusNotify(long id, long type, const char* text) {
  CMsgTarget* main = DevicesHost().MainTarget();
  switch (type) {
    case MIRTEL_STATUS_CHANNEL_COUNT:
      PostOwnedMessage(main, WM_NVR_CHANNEL_COUNT, static_cast<WPARAM>(id), HeapText(text));
      break;
    case MIRTEL_STATUS_CHANNEL_STATES:
      PostOwnedMessage(main, WM_AUX_RESPONSE_TEXT, static_cast<WPARAM>(id), HeapText(text));
      break;
    case MIRTEL_STATUS_UPLOAD_FAILED:
    case MIRTEL_STATUS_DOWNLOAD_DONE:
    case MIRTEL_STATUS_DOWNLOAD_FAILED:
    case MIRTEL_STATUS_DOWNLOAD_PROGRESS:
      // Transfers belong to the maintenance and record-search pages.
      break;
    default:
      // Other status types carry just the id and the type; their text is dropped.
      PostMessage(main, WM_DEV_STATUS_RESPONSE, static_cast<WPARAM>(id), static_cast<LPARAM>(type));
      break;
  }
  return 0;
}

long CMirtelEvents::PTZResponse(long, long, const char*) { return 0; }
long CMirtelEvents::AUXResponse(long, long, const char*) { return 0; }

long CMirtelEvents::AlarmInfoRecv(long id, const unsigned char* data, long length) {
  // A block shorter than the structure is ignored; bytes beyond it are not read.
  if (!data || length < static_cast<long>(sizeof(_DEV_ALARM_INFO))) return 0;
  auto alarm = std::make_unique<DevAlarmMessage>();
  std::memset(alarm.get(), 0, sizeof *alarm);
  std::memcpy(&alarm->info, data, sizeof alarm->info);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Compares with the block just before, so the sequence A, A, B, A posts A, B, A. The lock is
    // released before the message is posted.
    if (m_haveLastAlarm && std::memcmp(&m_lastAlarm, &alarm->info, sizeof m_lastAlarm) == 0) return 0;
    m_lastAlarm = alarm->info;
    m_haveLastAlarm = true;
  }
  alarm->src.nKind = _DEV_ALARM_SRC::byMirtelId;
  alarm->src.nMirtelId = static_cast<int32_t>(id);
  PostOwnedMessage(DevicesHost().MainTarget(), WM_DEV_ALARM, 0, std::move(alarm));
  return 0;
}

long CMirtelEvents::MediaDataRecv(long id, const unsigned char* data, long length, const unsigned char*, long type) {
  if (type != MIRTEL_MEDIA_TALK || !data || length <= 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  // The lambda owns its copy of the bytes, as the component's buffer need not outlast this call.
  QMetaObject::invokeMethod(
      m_dispatch, [id, bytes] { DevicesHost().OnNVRSpeakMediaData(id, bytes); }, Qt::QueuedConnection);
  return 0;
}

long CMirtelEvents::MediaParamRecv(long id, const char* text, long type) {
  if (type != MIRTEL_MEDIA_TALK) return 0;
  std::string copy = text ? text : "";
  QMetaObject::invokeMethod(
      m_dispatch, [id, copy] { DevicesHost().OnNVRSpeakParam(id, copy); }, Qt::QueuedConnection);
  return 0;
}

long CMirtelEvents::ReplayStatusNotify(long, long, long) { return 0; }
long CMirtelEvents::DownloadProgress(long, long) { return 0; }

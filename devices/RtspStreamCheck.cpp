/*
 * Tests whether a record's RTSP stream can be played by opening it and waiting for its media
 * parameters. Start registers with the stream control and arms a timer; parameters, a closing
 * report, a refused login or the timeout then end the check through Finish. Failure codes gathered
 * on the way are kept in m_result until then. Finish releases the stream before it hands the
 * result to the callback, which RtspStreamFoundText can turn into a message.
 */
#include "devices/RtspStreamCheck.h"

#include <cstring>

#include "core/Log.h"
#include "live/StreamUrl.h"
#include "sdk/pulvex/StreamRecords.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"

namespace {

constexpr UINT kSubStreamText = 594;
constexpr UINT kMainStreamText = 598;
constexpr UINT kFoundText = 10044;         // "Found the %1: %2 %3"
constexpr UINT kFallbackText = 10045;      // "The camera has no sub stream; its main stream stands in: …"
constexpr UINT kNotFoundText = 10046;      // "%1: %2; the device was not added"
constexpr UINT kOtherFailureText = 10047;  // "the stream cannot be played"

UINT ReasonText(long reason) {
  switch (reason) {
    case kavo::kStatusAuthFailed: return 1904;
    case kavo::kStatusNotFound: return 10040;
    case kavo::kStatusConnectionRefused: return 10041;
    case kavo::kStatusNoAnswer: return 10042;
    case kavo::kStatusTransportRefused: return 10043;
    // kStatusNoMedia has no text of its own and ends up here, as does a reason still at 0 because
    // the stream went offline without an error code.
    default: return kOtherFailureText;
  }
}

}  // namespace

CRtspStreamCheck::CRtspStreamCheck(kavo::IPulvexCtrl* pulvex, int timeoutMs)
    : m_pulvex(pulvex), m_timeoutMs(timeoutMs) {
  m_timer.setSingleShot(true);
  QObject::connect(&m_timer, &QTimer::timeout, [this] {
    // The timeout replaces any failure code recorded earlier, so the operator is told that there
    // was no answer.
    m_result.reason = kavo::kStatusNoAnswer;
    Finish();
  });
}

CRtspStreamCheck::~CRtspStreamCheck() {
  // Dropping the callback first lets Finish release a running stream without calling back into an
  // owner that may be going away.
  m_done = nullptr;
  Finish();
}

bool CRtspStreamCheck::Start(const DevInfo& record, Done done) {
  // One object runs one check at a time. Whenever Start returns false the callback has not been
  // stored and will not be called for that attempt.
  if (!m_pulvex || Running()) return false;
  // The length is bounded by the array size, since the field may be filled to its end without a
  // terminator.
  const std::string suffix(record.Resolution, strnlen(record.Resolution, sizeof record.Resolution));
  const StreamTarget target = BuildStreamUrl(record, suffix);
  if (target.bySerial || target.url.empty()) return false;
  m_result = RtspStreamFound{};
  m_pulvex->Advise(this);
  m_id = m_pulvex->AddStream(PullUrlOf(target).c_str(), record.LoginName, record.LoginPsw, record.RtpOverRtsp);
  // Ids of 0 or less mean that no stream was opened, so the registration made just above is
  // undone.
  if (m_id <= 0) {
    m_id = 0;
    m_pulvex->Unadvise(this);
    return false;
  }
  m_done = std::move(done);
  m_timer.start(m_timeoutMs);
  return true;
}

void CRtspStreamCheck::StatusNotify(long streamId, long code, const char*, const BYTE*) {
  if (!Running() || streamId != m_id) return;
  switch (code) {
    case kavo::kStatusFallbackOpened: m_result.fallback = true; break;
    case kavo::kStatusAuthFailed:
    case kavo::kStatusNoMedia:
    case kavo::kStatusNotFound:
    case kavo::kStatusConnectionRefused:
    case kavo::kStatusNoAnswer:
    // A failure code is only noted here, because a fallback to another stream may still succeed.
    // The later offline or closed report ends the check, and the last code noted is the one
    // reported.
    case kavo::kStatusTransportRefused: m_result.reason = code; break;
    case kavo::kStatusOffline:
    case kavo::kStatusClosedByPeer: Finish(); break;
    default: break;
  }
  // A refused login is not followed by an offline report.
  if (code == kavo::kStatusAuthFailed) Finish();
}

void CRtspStreamCheck::MediaRecv(long streamId, long mediaType, const BYTE* param, long) {
  if (!Running() || streamId != m_id || mediaType != kavo::kMediaTypeParam || !param) return;
  _MEDIA_PARAM mp;
  // The parameters arrive as raw bytes, so they are copied into a proper structure instead of
  // being read through a cast pointer.
  std::memcpy(&mp, param, sizeof mp);
  m_result.found = true;
  // Clears a failure noted before the stream opened, for example that of a sub stream whose main
  // stream then took its place.
  m_result.reason = 0;
  // A stream without video still counts as found; codec and size then keep their initial values.
  if (mp.bHaveVideo) {
    m_result.codec.assign(mp.video.szCodec, strnlen(mp.video.szCodec, sizeof mp.video.szCodec));
    m_result.width = mp.video.nWidth;
    m_result.height = mp.video.nHeight;
  }
  Finish();
}

void CRtspStreamCheck::Finish() {
  if (!Running()) return;
  m_timer.stop();
  const long id = m_id;
  // The id is cleared before the calls below, so a late report for this stream no longer matches
  // m_id and is ignored.
  m_id = 0;
  m_pulvex->Unadvise(this);
  m_pulvex->DeleteStream(id);
  WriteLog(6, "CRtspStreamCheck: stream %ld %s%s", id, m_result.found ? "found" : "not found",
           m_result.fallback ? " (the main stream in place of the sub stream)" : "");
  // The callback comes last, when the timer is stopped and the stream deleted. It is moved out of
  // the member first, and an empty one, as during destruction, is skipped.
  if (Done done = std::move(m_done)) done(m_result);
}

bool IsPlainRtspCamera(const DevInfo& record) {
  // All four conditions must hold: a camera reached over RTSP with neither a PTZ port nor an ONVIF
  // flag.
  return record.DevType == DEV_TYPE_IPC && record.VisitMod == VISIT_RTSP && record.PtzPort == 0 && record.OnvifDev == 0;
}

QString RtspStreamFoundText(const DevInfo& record, const RtspStreamFound& found) {
  if (!found.found)
    return LoadString(kNotFoundText).arg(kavo::FromGbk(record.IPAddr), LoadString(ReasonText(found.reason)));
  const QString size = QString("%1x%2").arg(found.width).arg(found.height);
  const QString codec = QString::fromStdString(found.codec);
  // The fallback is tested before the stream name, because a record asking for "cif" would
  // otherwise be reported as having its sub stream.
  if (found.fallback) return LoadString(kFallbackText).arg(codec, size);
  // Only the exact text "cif" selects the sub stream's name; other values, an empty one included,
  // are shown as the main stream.
  const bool sub = std::strncmp(record.Resolution, "cif", sizeof record.Resolution) == 0;
  return LoadString(kFoundText).arg(LoadString(sub ? kSubStreamText : kMainStreamText), codec, size);
}

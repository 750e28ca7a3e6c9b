// The Relk_ functions of the recordings traffic: each builds its frame body
// and hands it to the installed SDK instance.
#include "sdk/relk/RelkRecords.h"

#include <cstdio>
#include <cstring>

#include "core/OleDate.h"
#include "sdk/relk/IRelk.h"
#include "sdk/relk/RelkRecordWire.h"
#include "sdk/relk/RelkWire.h"

namespace kavo::relk {

namespace {

void CopyText(char* out, size_t size, const char* text) {
  if (text) std::snprintf(out, size, "%s", text);
}

void Answer(int link, LPARAM id, uint16_t type, const std::string& body, bool ends = false, bool droppable = false) {
  CurrentRelk()->AnswerPeer(link, id, type, body, ends, droppable);
}

int Ask(intptr_t loginId, uint16_t type, const std::string& body) {
  return CurrentRelk()->AskServer(loginId, type, body) ? 1 : 0;
}

_RELK_FILE_NOTICE FileNotice(const char* key, int word40, int word44, const char* path) {
  _RELK_FILE_NOTICE notice{};
  CopyText(notice.szKey, sizeof notice.szKey, key);
  notice.nWord40 = word40;
  notice.nWord44 = word44;
  CopyText(notice.szPath, sizeof notice.szPath, path);
  return notice;
}

void FormatTime(char* out, size_t size, const RelkTime* t) {
  if (t) std::snprintf(out, size, "%04d-%02d-%02d %02d:%02d:%02d", t->year, t->month, t->day, t->hour, t->minute,
                       t->second);
}

_RELK_REPLAY_CTRL FileControl(const char* key, int word40, int word44, int value, const char* path) {
  _RELK_REPLAY_CTRL ctrl{};
  CopyText(ctrl.szKey, sizeof ctrl.szKey, key);
  ctrl.nWord40 = word40;
  ctrl.nWord44 = word44;
  ctrl.nValue = value;
  CopyText(ctrl.szPath, sizeof ctrl.szPath, path);
  return ctrl;
}

_RELK_DATE_CTRL DateControl(const char* key, int channel, int value) {
  _RELK_DATE_CTRL ctrl{};
  CopyText(ctrl.szKey, sizeof ctrl.szKey, key);
  ctrl.nChannel = channel;
  ctrl.nValue = value;
  return ctrl;
}

}  // namespace
}  // namespace kavo::relk

using namespace kavo::relk;

// ------------------------------------------------------------------ serving

void Relk_RspReplaySearch(int result, int link, LPARAM requestId, const char* key, int stream, int source, int count,
                          const char* text) {
  SearchAnswerHead head{};
  CopyText(head.szKey, sizeof head.szKey, key);
  const size_t length = text ? strnlen(text, kRelkMaxFileListText + 1) : 0;
  const bool ok = result == 0 && length > 0 && length <= kRelkMaxFileListText && count > 0;
  head.nResult = ok ? 0 : 1;
  head.nStream = stream;
  head.nSource = source;
  head.nCount = ok ? count : 0;
  std::string body = BodyOf(head);
  if (ok) body.append(text, length);
  Answer(link, requestId, WM_RELK_RSP_REPLAY_SEARCH, body, true);
}

void Relk_RspReplaySearchByDate(int result, int link, LPARAM requestId, const char* key, int channel,
                                const char* minuteMap, double date) {
  _RELK_DATE_SEARCH_RSP rsp{};
  CopyText(rsp.szKey, sizeof rsp.szKey, key);
  rsp.nResult = result;
  rsp.nChannel = channel;
  std::memset(rsp.szMap, 'C', sizeof rsp.szMap);
  if (minuteMap) std::memcpy(rsp.szMap, minuteMap, sizeof rsp.szMap);
  rsp.dDate = date;
  OleDate day{date, OleDate::valid};
  rsp.nYear = day.GetYear();
  rsp.nMonth = day.GetMonth();
  rsp.nDay = day.GetDay();
  Answer(link, requestId, WM_RELK_RSP_REPLAY_SEARCH_BYDATE, BodyOf(rsp), true);
}

void Relk_RspReplayStart(int result, int link, LPARAM sessionId, const char* key, int word40, int word44,
                         const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio, const char* path, int totalSeconds) {
  _RELK_REPLAY_START_RSP rsp{};
  CopyText(rsp.szKey, sizeof rsp.szKey, key);
  rsp.nWord40 = word40;
  rsp.nWord44 = word44;
  if (video) rsp.video = *video;
  if (audio) rsp.audio = *audio;
  rsp.nError = result;
  rsp.nTotal = result == 0 ? totalSeconds : 0;
  CopyText(rsp.szPath, sizeof rsp.szPath, path);
  Answer(link, sessionId, WM_RELK_RSP_REPLAY_START, BodyOf(rsp), result != 0);
}

void Relk_ReportReplayData(int link, LPARAM sessionId, const char* key, int word40, int word44, int media,
                           const BYTE* data, int length, const _RELK_FRAME_INFO* info, const char* path) {
  if (!data || length <= 0 || static_cast<size_t>(length) > kMaxRelkBody - sizeof(ReplayDataHead)) return;
  ReplayDataHead head{};
  CopyText(head.szKey, sizeof head.szKey, key);
  head.nWord40 = word40;
  head.nWord44 = word44;
  head.nMedia = media;
  if (info) head.info = *info;
  CopyText(head.szPath, sizeof head.szPath, path);
  std::string body = BodyOf(head);
  body.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  Answer(link, sessionId, kReplayData, body, false, true);
}

void Relk_NotifyReplayStop(int link, LPARAM sessionId, const char* key, int word40, int word44, const char* path) {
  Answer(link, sessionId, WM_RELK_REPLAY_STOPPED, BodyOf(FileNotice(key, word40, word44, path)), true);
}

void Relk_RspDloadStart(int result, int link, LPARAM sessionId, const char* key, int word40, int word44, int /*one*/,
                        uint32_t lengthLow, uint32_t lengthHigh, const char* path) {
  _RELK_DLOAD_START_RSP rsp{};
  CopyText(rsp.szKey, sizeof rsp.szKey, key);
  rsp.nWord40 = word40;
  rsp.nWord44 = word44;
  rsp.nResult = result;
  rsp.ullLength = result == 0 ? (static_cast<uint64_t>(lengthHigh) << 32 | lengthLow) : 0;
  CopyText(rsp.szPath, sizeof rsp.szPath, path);
  Answer(link, sessionId, WM_RELK_RSP_DLOAD_START, BodyOf(rsp), result != 0);
}

void Relk_ReportDloadData(int link, LPARAM sessionId, const char* key, int word40, int word44, int /*one*/,
                          const BYTE* data, int length, uint32_t offsetLow, uint32_t offsetHigh, uint32_t lengthLow,
                          uint32_t lengthHigh, const char* path) {
  if (!data || length <= 0 || static_cast<size_t>(length) > kMaxRelkBody - sizeof(DloadDataHead)) return;
  DloadDataHead head{};
  CopyText(head.szKey, sizeof head.szKey, key);
  head.nWord40 = word40;
  head.nWord44 = word44;
  head.ullOffset = static_cast<uint64_t>(offsetHigh) << 32 | offsetLow;
  head.ullTotal = static_cast<uint64_t>(lengthHigh) << 32 | lengthLow;
  CopyText(head.szPath, sizeof head.szPath, path);
  std::string body = BodyOf(head);
  body.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  Answer(link, sessionId, kDloadData, body);  // never dropped: the copy must be whole
}

void Relk_NotifyDloadStop(int link, LPARAM sessionId, const char* key, int word40, int word44, const char* path) {
  Answer(link, sessionId, WM_RELK_DLOAD_STOPPED, BodyOf(FileNotice(key, word40, word44, path)), true);
}

void Relk_ReportReplayDataByDate(int link, LPARAM sessionId, const char* key, int channel, int media,
                                 const BYTE* data, int length, const _RELK_FRAME_INFO* info,
                                 const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio, int firstFrame,
                                 int totalSeconds, int startSecond) {
  const size_t most = kMaxRelkBody - sizeof(DateDataHead) - sizeof(_VIDEO_PARAM) - sizeof(_AUDIO_PARAM);
  if (!data || length <= 0 || static_cast<size_t>(length) > most) return;
  DateDataHead head{};
  CopyText(head.szKey, sizeof head.szKey, key);
  head.nChannel = channel;
  head.nMedia = media;
  head.nFirstFrame = firstFrame;
  head.nTotal = totalSeconds;
  head.nStartSecond = startSecond;
  head.nFlags = (video ? kDateHasVideo : 0) | (audio ? kDateHasAudio : 0);
  if (info) head.info = *info;
  std::string body = BodyOf(head);
  if (video) body += BodyOf(*video);
  if (audio) body += BodyOf(*audio);
  body.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  // A first frame carries the parameters the peer sets its player up with: never dropped.
  Answer(link, sessionId, kReplayDateData, body, false, !firstFrame);
}

void Relk_NotifyReplayStopByDate(int link, LPARAM sessionId, const char* key, int channel) {
  _RELK_DATE_NOTICE notice{};
  CopyText(notice.szKey, sizeof notice.szKey, key);
  notice.nChannel = channel;
  Answer(link, sessionId, WM_RELK_REPLAY_STOPPED_BYDATE, BodyOf(notice), true);
}

// ------------------------------------------------------------------ asking

int Relk_InviteReplaySearch(intptr_t loginId, const char* key, int stream, int channel, int media, int recType,
                            int source, int page, const RelkTime* start, const RelkTime* end, int64_t minSize,
                            int64_t maxSize) {
  _RELK_SEARCH_REQ req{};
  CopyText(req.szKey, sizeof req.szKey, key);
  req.nMedia = media;
  req.nChannel = channel;
  req.nStream = stream;
  req.nRecType = recType;
  req.nSource = source;
  req.nPage = page;
  req.llMinSize = minSize;
  req.llMaxSize = maxSize;
  FormatTime(req.szStart, sizeof req.szStart, start);
  FormatTime(req.szEnd, sizeof req.szEnd, end);
  return Ask(loginId, WM_RELK_REQ_REPLAY_SEARCH, BodyOf(req));
}

int Relk_InviteReplaySearchByDate(intptr_t loginId, const char* key, int channel, int year, int month, int day) {
  _RELK_DATE_SEARCH_REQ req{};
  CopyText(req.szKey, sizeof req.szKey, key);
  req.nChannel = channel;
  req.nYear = year;
  req.nMonth = month;
  req.nDay = day;
  return Ask(loginId, WM_RELK_REQ_REPLAY_SEARCH_BYDATE, BodyOf(req));
}

namespace {
int AskFile(intptr_t loginId, UINT msg, const char* key, int word40, int word44, const char* path) {
  _RELK_FILE_REQ req{};
  CopyText(req.szKey, sizeof req.szKey, key);
  req.nWord40 = word40;
  req.nWord44 = word44;
  CopyText(req.szPath, sizeof req.szPath, path);
  return Ask(loginId, static_cast<uint16_t>(msg), BodyOf(req));
}
}  // namespace

int Relk_InviteReplayStart(intptr_t loginId, const char* key, int word40, int word44, int /*one*/, const char* path) {
  return AskFile(loginId, WM_RELK_REQ_REPLAY_START, key, word40, word44, path);
}
int Relk_InviteReplayControl(intptr_t loginId, const char* key, int word40, int word44, int code, const char* path) {
  return Ask(loginId, WM_RELK_REQ_REPLAY_CONTROL, BodyOf(FileControl(key, word40, word44, code, path)));
}
int Relk_InviteReplaySeek(intptr_t loginId, const char* key, int word40, int word44, int second, const char* path) {
  return Ask(loginId, WM_RELK_REQ_REPLAY_SEEK, BodyOf(FileControl(key, word40, word44, second, path)));
}
int Relk_InviteReplaySpeed(intptr_t loginId, const char* key, int word40, int word44, int speed, const char* path) {
  return Ask(loginId, WM_RELK_REQ_REPLAY_SPEED, BodyOf(FileControl(key, word40, word44, speed, path)));
}
int Relk_InviteDloadStart(intptr_t loginId, const char* key, int word40, int word44, int /*one*/, const char* path) {
  return AskFile(loginId, WM_RELK_REQ_DLOAD_START, key, word40, word44, path);
}
int Relk_InviteDloadStop(intptr_t loginId, const char* key, int word40, int word44, const char* path) {
  return Ask(loginId, WM_RELK_REQ_DLOAD_STOP, BodyOf(FileControl(key, word40, word44, 0, path)));
}
int Relk_InviteReplayStartByDate(intptr_t loginId, const char* key, int channel, double date, int second) {
  _RELK_DATE_REQ req{};
  CopyText(req.szKey, sizeof req.szKey, key);
  req.nChannel = channel;
  const OleDate day{date, OleDate::valid};
  req.nYear = day.GetYear();
  req.nMonth = day.GetMonth();
  req.nDay = day.GetDay();
  req.nSecond = second;
  return Ask(loginId, WM_RELK_REQ_REPLAY_START_BYDATE, BodyOf(req));
}
int Relk_InviteReplayControlByDate(intptr_t loginId, const char* key, int channel, int code) {
  return Ask(loginId, WM_RELK_REQ_REPLAY_CONTROL_BYDATE, BodyOf(DateControl(key, channel, code)));
}
int Relk_InviteReplaySeekByDate(intptr_t loginId, const char* key, int channel, int second) {
  return Ask(loginId, WM_RELK_REQ_REPLAY_SEEK_BYDATE, BodyOf(DateControl(key, channel, second)));
}
int Relk_InviteReplaySpeedByDate(intptr_t loginId, const char* key, int channel, int speed) {
  return Ask(loginId, WM_RELK_REQ_REPLAY_SPEED_BYDATE, BodyOf(DateControl(key, channel, speed)));
}
int Relk_InviteReplayPre(intptr_t loginId, const char* key, int word40, int word44, const char* path) {
  return Relk_InviteReplayControl(loginId, key, word40, word44, kRelkPrevious, path);
}
int Relk_InviteReplayPreByDate(intptr_t loginId, const char* key, int channel) {
  return Relk_InviteReplayControlByDate(loginId, key, channel, kRelkPrevious);
}
int Relk_InviteReplayNext(intptr_t loginId, const char* key, int word40, int word44, const char* path) {
  return Relk_InviteReplayControl(loginId, key, word40, word44, kRelkNext, path);
}
int Relk_InviteReplayNextByDate(intptr_t loginId, const char* key, int channel) {
  return Relk_InviteReplayControlByDate(loginId, key, channel, kRelkNext);
}
int Relk_InviteReplayPause(intptr_t loginId, const char* key, int word40, int word44, const char* path) {
  return Relk_InviteReplayControl(loginId, key, word40, word44, kRelkPause, path);
}
int Relk_InviteReplayPauseByDate(intptr_t loginId, const char* key, int channel) {
  return Relk_InviteReplayControlByDate(loginId, key, channel, kRelkPause);
}
int Relk_InviteReplayContinue(intptr_t loginId, const char* key, int word40, int word44, const char* path) {
  return Relk_InviteReplayControl(loginId, key, word40, word44, kRelkContinue, path);
}
int Relk_InviteReplayContinueByDate(intptr_t loginId, const char* key, int channel) {
  return Relk_InviteReplayControlByDate(loginId, key, channel, kRelkContinue);
}
int Relk_InviteReplayStop(intptr_t loginId, const char* key, int word40, int word44, const char* path) {
  return Relk_InviteReplayControl(loginId, key, word40, word44, kRelkStop, path);
}
int Relk_InviteReplayStopByDate(intptr_t loginId, const char* key, int channel) {
  return Relk_InviteReplayControlByDate(loginId, key, channel, kRelkStop);
}

void Relk_SetRealReplayCallback(RelkRealReplayCallback callback, void* user) {
  CurrentRelk()->SetRealReplayCallback(callback, user);
}
void Relk_SetReplayByDateCallback(RelkReplayByDateCallback callback, void* user) {
  CurrentRelk()->SetReplayByDateCallback(callback, user);
}
void Relk_SetDownloadRealDataCallback(RelkDownloadDataCallback callback, void* user) {
  CurrentRelk()->SetDownloadRealDataCallback(callback, user);
}

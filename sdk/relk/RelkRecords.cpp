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

// A null text leaves the field as it was, which in the zeroed bodies below means empty. A longer
// text is cut to fit its terminator: 39 characters in a 40-byte key.
void CopyText(char* out, size_t size, const char* text) {
  if (text) std::snprintf(out, size, "%s", text);
}

// Callers set ends on search answers, refused starts and stop notices, after which nothing more is
// due for that id. They set droppable only on replay frames.
void Answer(int link, LPARAM id, uint16_t type, const std::string& body, bool ends = false, bool droppable = false) {
  CurrentRelk()->AnswerPeer(link, id, type, body, ends, droppable);
}

// Every request of the asking side passes through here, so this 1 or 0 is what the Invite
// functions return.
int Ask(intptr_t loginId, uint16_t type, const std::string& body) {
  return CurrentRelk()->AskServer(loginId, type, body) ? 1 : 0;
}

// Zero padding keeps the text at 19 characters for ordinary dates: 5 March 2024, 7:08:09 becomes
// "2024-03-05 07:08:09". A null time leaves the field empty.
void FormatTime(char* out, size_t size, const RelkTime* t) {
  if (t)
    std::snprintf(out, size, "%04d-%02d-%02d %02d:%02d:%02d", t->year, t->month, t->day, t->hour, t->minute, t->second);
}

// A body that names one file of a peer's session: its key, the two words the
// peer echoes and the path. Every file request, answer and notice starts so.
template <class Body>
Body FileBody(const char* key, int word40, int word44, const char* path) {
  // Zeroed first, so fields not filled in by this helper or its caller, such as nLink in a
  // request, travel as 0.
  Body body{};
  CopyText(body.szKey, sizeof body.szKey, key);
  body.nWord40 = word40;
  body.nWord44 = word44;
  CopyText(body.szPath, sizeof body.szPath, path);
  return body;
}

// A body that names one channel of a device: every day search, day replay
// and its notices start so.
template <class Body>
Body ChannelBody(const char* key, int channel) {
  Body body{};
  // The size follows the key field of the body in use: 40 bytes in a day search or notice, 44 in a
  // day control.
  CopyText(body.szKey, sizeof body.szKey, key);
  body.nChannel = channel;
  return body;
}

// ... and one day of it.
template <class Body>
Body DayBody(const char* key, int channel, int year, int month, int day) {
  auto body = ChannelBody<Body>(key, channel);
  body.nYear = year;
  body.nMonth = month;
  body.nDay = day;
  return body;
}

// Control, seek, speed and stop of a file session: one value beside the file.
int AskFileControl(intptr_t loginId, UINT msg, const char* key, int word40, int word44, int value, const char* path) {
  auto ctrl = FileBody<_RELK_REPLAY_CTRL>(key, word40, word44, path);
  ctrl.nValue = value;
  // The message numbers double as frame types on the wire; the highest one, 9088, fits easily in
  // 16 bits.
  return Ask(loginId, static_cast<uint16_t>(msg), BodyOf(ctrl));
}

// Control, seek and speed of a day replay.
int AskDateControl(intptr_t loginId, UINT msg, const char* key, int channel, int value) {
  auto ctrl = ChannelBody<_RELK_DATE_CTRL>(key, channel);
  ctrl.nValue = value;
  return Ask(loginId, static_cast<uint16_t>(msg), BodyOf(ctrl));
}

int AskFile(intptr_t loginId, UINT msg, const char* key, int word40, int word44, const char* path) {
  return Ask(loginId, static_cast<uint16_t>(msg), BodyOf(FileBody<_RELK_FILE_REQ>(key, word40, word44, path)));
}

// The body is zeroed and the path copy writes nothing past its terminator, so for a path shorter
// than 260 characters the last four bytes of the field stay 0, which NoticeReason reads as
// kRelkNoticeEnded.
void NotifyFile(int link, LPARAM sessionId, UINT msg, const char* key, int word40, int word44, const char* path) {
  Answer(link, sessionId, static_cast<uint16_t>(msg), BodyOf(FileBody<_RELK_FILE_NOTICE>(key, word40, word44, path)),
         true);
}

}  // namespace
}  // namespace kavo::relk

using namespace kavo::relk;

// ------------------------------------------------------------------ serving

void Relk_RspReplaySearch(int result, int link, LPARAM requestId, const char* key, int stream, int source, int count,
                          const char* text) {
  SearchAnswerHead head{};
  CopyText(head.szKey, sizeof head.szKey, key);
  // Looks one byte past the limit at most, so a longer text measures 2096128 and fails the next
  // check without being read to its end.
  const size_t length = text ? strnlen(text, kRelkMaxFileListText + 1) : 0;
  // Success needs a zero result, a text within the limit and a positive count together. A result
  // of 0 with a count of 3 but an empty text is therefore sent as nResult 1 and nCount 0, and the
  // peer never gets a success without a list.
  const bool ok = result == 0 && length > 0 && length <= kRelkMaxFileListText && count > 0;
  head.nResult = ok ? 0 : 1;
  head.nStream = stream;
  head.nSource = source;
  head.nCount = ok ? count : 0;
  std::string body = BodyOf(head);
  // Appended without a terminator; ParseSearchAnswer takes the length from the body size.
  if (ok) body.append(text, length);
  Answer(link, requestId, WM_RELK_RSP_REPLAY_SEARCH, body, true);
}

void Relk_RspReplaySearchByDate(int result, int link, LPARAM requestId, const char* key, int channel,
                                const char* minuteMap, double date) {
  auto rsp = ChannelBody<_RELK_DATE_SEARCH_RSP>(key, channel);
  rsp.nResult = result;
  // 'C' means no recording in that minute, so a null map is answered as a day without records.
  std::memset(rsp.szMap, 'C', sizeof rsp.szMap);
  // The map is a plain array, not a text: the caller must supply all 1440 bytes.
  if (minuteMap) std::memcpy(rsp.szMap, minuteMap, sizeof rsp.szMap);
  rsp.dDate = date;
  // The calendar day is derived from the same date that travels in dDate: 45000 gives 2023, 3 and
  // 15.
  OleDate day{date, OleDate::valid};
  rsp.nYear = day.GetYear();
  rsp.nMonth = day.GetMonth();
  rsp.nDay = day.GetDay();
  Answer(link, requestId, WM_RELK_RSP_REPLAY_SEARCH_BYDATE, BodyOf(rsp), true);
}

void Relk_RspReplayStart(int result, int link, LPARAM sessionId, const char* key, int word40, int word44,
                         const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio, const char* path, int totalSeconds) {
  auto rsp = FileBody<_RELK_REPLAY_START_RSP>(key, word40, word44, path);
  // A null parameter block stays zeroed, which the peer reads as absent.
  if (video) rsp.video = *video;
  if (audio) rsp.audio = *audio;
  rsp.nError = result;
  rsp.nTotal = result == 0 ? totalSeconds : 0;
  // A refusal is the last word for the session, while a started replay stays open for its frames
  // and stop notice. For kRelkStillRecording the peer gets nError 2 and nTotal 0, and the session
  // ends.
  Answer(link, sessionId, WM_RELK_RSP_REPLAY_START, BodyOf(rsp), result != 0);
}

void Relk_ReportReplayData(int link, LPARAM sessionId, const char* key, int word40, int word44, int media,
                           const BYTE* data, int length, const _RELK_FRAME_INFO* info, const char* path) {
  // The sign is tested before the cast, which would turn a negative length into a huge one. Empty
  // data is skipped because ParseReplayData refuses a body that is only a head. The head takes 344
  // bytes of the largest body, and a bigger frame is not split but left unsent.
  if (!data || length <= 0 || static_cast<size_t>(length) > kMaxRelkBody - sizeof(ReplayDataHead)) return;
  auto head = FileBody<ReplayDataHead>(key, word40, word44, path);
  head.nMedia = media;
  if (info) head.info = *info;
  std::string body = BodyOf(head);
  body.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  Answer(link, sessionId, kReplayData, body, false, true);
}

void Relk_NotifyReplayStop(int link, LPARAM sessionId, const char* key, int word40, int word44, const char* path) {
  NotifyFile(link, sessionId, WM_RELK_REPLAY_STOPPED, key, word40, word44, path);
}

void Relk_RspDloadStart(int result, int link, LPARAM sessionId, const char* key, int word40, int word44, int /*one*/,
                        uint32_t lengthLow, uint32_t lengthHigh, const char* path) {
  auto rsp = FileBody<_RELK_DLOAD_START_RSP>(key, word40, word44, path);
  rsp.nResult = result;
  // Widened before the shift, as shifting a 32-bit value by 32 is undefined. A high word of 1 and
  // a low word of 5 give 4294967301 bytes.
  rsp.ullLength = result == 0 ? (static_cast<uint64_t>(lengthHigh) << 32 | lengthLow) : 0;
  Answer(link, sessionId, WM_RELK_RSP_DLOAD_START, BodyOf(rsp), result != 0);
}

void Relk_ReportDloadData(int link, LPARAM sessionId, const char* key, int word40, int word44, int /*one*/,
                          const BYTE* data, int length, uint32_t offsetLow, uint32_t offsetHigh, uint32_t lengthLow,
                          uint32_t lengthHigh, const char* path) {
  // The head takes 328 bytes here. The caller must keep its blocks within the rest, since a larger
  // one is left out and this function returns nothing to tell of it.
  if (!data || length <= 0 || static_cast<size_t>(length) > kMaxRelkBody - sizeof(DloadDataHead)) return;
  auto head = FileBody<DloadDataHead>(key, word40, word44, path);
  // Each block carries its own position and the file's total, so the peer can place it and measure
  // progress from any single block. A high word of 1 and a low word of 0 is the byte at 4 GiB.
  head.ullOffset = static_cast<uint64_t>(offsetHigh) << 32 | offsetLow;
  head.ullTotal = static_cast<uint64_t>(lengthHigh) << 32 | lengthLow;
  std::string body = BodyOf(head);
  body.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  Answer(link, sessionId, kDloadData, body);  // never dropped: the copy must be whole
}

void Relk_NotifyDloadStop(int link, LPARAM sessionId, const char* key, int word40, int word44, const char* path) {
  NotifyFile(link, sessionId, WM_RELK_DLOAD_STOPPED, key, word40, word44, path);
}

void Relk_ReportReplayDataByDate(int link, LPARAM sessionId, const char* key, int channel, int media, const BYTE* data,
                                 int length, const _RELK_FRAME_INFO* info, const _VIDEO_PARAM* video,
                                 const _AUDIO_PARAM* audio, int firstFrame, int totalSeconds, int startSecond) {
  // Room for both parameter blocks is set aside even when neither is passed, so the limit is the
  // same for every frame.
  const size_t most = kMaxRelkBody - sizeof(DateDataHead) - sizeof(_VIDEO_PARAM) - sizeof(_AUDIO_PARAM);
  if (!data || length <= 0 || static_cast<size_t>(length) > most) return;
  auto head = ChannelBody<DateDataHead>(key, channel);
  head.nMedia = media;
  head.nFirstFrame = firstFrame;
  head.nTotal = totalSeconds;
  head.nStartSecond = startSecond;
  // The flags tell ParseDateData which blocks follow the head: video alone gives 1, audio alone 2,
  // both 3. They must match the appends below, or the peer would read parameters as frame data.
  head.nFlags = (video ? kDateHasVideo : 0) | (audio ? kDateHasAudio : 0);
  if (info) head.info = *info;
  std::string body = BodyOf(head);
  // Video goes before audio, the order in which ParseDateData steps through the body.
  if (video) body += BodyOf(*video);
  if (audio) body += BodyOf(*audio);
  body.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  // A first frame carries the parameters the peer sets its player up with: never dropped.
  Answer(link, sessionId, kReplayDateData, body, false, !firstFrame);
}

// The notice has no field for the day; key and channel alone say which replay ended.
void Relk_NotifyReplayStopByDate(int link, LPARAM sessionId, const char* key, int channel) {
  const auto notice = ChannelBody<_RELK_DATE_NOTICE>(key, channel);
  Answer(link, sessionId, WM_RELK_REPLAY_STOPPED_BYDATE, BodyOf(notice), true);
}

// ------------------------------------------------------------------ asking

int Relk_InviteReplaySearch(intptr_t loginId, const char* key, int stream, int channel, int media, int recType,
                            int source, int page, const RelkTime* start, const RelkTime* end, int64_t minSize,
                            int64_t maxSize) {
  // Starts zeroed, so a null start or end goes out as an empty text and nLink as 0.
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

// Year, month and day are sent as given, without a check that they form a real date.
int Relk_InviteReplaySearchByDate(intptr_t loginId, const char* key, int channel, int year, int month, int day) {
  return Ask(loginId, WM_RELK_REQ_REPLAY_SEARCH_BYDATE,
             BodyOf(DayBody<_RELK_DATE_SEARCH_REQ>(key, channel, year, month, day)));
}

// The unnamed argument has no effect on the request; only the key, the two words and the path are
// sent.
int Relk_InviteReplayStart(intptr_t loginId, const char* key, int word40, int word44, int /*one*/, const char* path) {
  return AskFile(loginId, WM_RELK_REQ_REPLAY_START, key, word40, word44, path);
}
// Codes 6 and 7, which only set the flag, have no named function below and need a direct call
// here.
int Relk_InviteReplayControl(intptr_t loginId, const char* key, int word40, int word44, int code, const char* path) {
  return AskFileControl(loginId, WM_RELK_REQ_REPLAY_CONTROL, key, word40, word44, code, path);
}
int Relk_InviteReplaySeek(intptr_t loginId, const char* key, int word40, int word44, int second, const char* path) {
  return AskFileControl(loginId, WM_RELK_REQ_REPLAY_SEEK, key, word40, word44, second, path);
}
int Relk_InviteReplaySpeed(intptr_t loginId, const char* key, int word40, int word44, int speed, const char* path) {
  return AskFileControl(loginId, WM_RELK_REQ_REPLAY_SPEED, key, word40, word44, speed, path);
}
int Relk_InviteDloadStart(intptr_t loginId, const char* key, int word40, int word44, int /*one*/, const char* path) {
  return AskFile(loginId, WM_RELK_REQ_DLOAD_START, key, word40, word44, path);
}
int Relk_InviteDloadStop(intptr_t loginId, const char* key, int word40, int word44, const char* path) {
  // A stop shares the control body but has no value to give, so nValue is 0.
  return AskFileControl(loginId, WM_RELK_REQ_DLOAD_STOP, key, word40, word44, 0, path);
}
int Relk_InviteReplayStartByDate(intptr_t loginId, const char* key, int channel, double date, int second) {
  // Only the calendar day is taken from the date; the starting point comes from second alone. A
  // date of 45000.75 with second 3600 asks for 2023-03-15 from second 3600, and the .75 is lost.
  const OleDate day{date, OleDate::valid};
  auto req = DayBody<_RELK_DATE_REQ>(key, channel, day.GetYear(), day.GetMonth(), day.GetDay());
  req.nSecond = second;
  return Ask(loginId, WM_RELK_REQ_REPLAY_START_BYDATE, BodyOf(req));
}
// The control body for day replays has no date field, so it cannot tell apart two days replayed
// under the same key and channel.
int Relk_InviteReplayControlByDate(intptr_t loginId, const char* key, int channel, int code) {
  return AskDateControl(loginId, WM_RELK_REQ_REPLAY_CONTROL_BYDATE, key, channel, code);
}
int Relk_InviteReplaySeekByDate(intptr_t loginId, const char* key, int channel, int second) {
  return AskDateControl(loginId, WM_RELK_REQ_REPLAY_SEEK_BYDATE, key, channel, second);
}
int Relk_InviteReplaySpeedByDate(intptr_t loginId, const char* key, int channel, int speed) {
  return AskDateControl(loginId, WM_RELK_REQ_REPLAY_SPEED_BYDATE, key, channel, speed);
}
// The named controls are the control requests with their codes, for files
// and for day replays alike.
#define KAVO_RELK_NAMED_CONTROL(Name, code)                                                                  \
  int Relk_InviteReplay##Name(intptr_t loginId, const char* key, int word40, int word44, const char* path) { \
    return Relk_InviteReplayControl(loginId, key, word40, word44, code, path);                               \
  }                                                                                                          \
  int Relk_InviteReplay##Name##ByDate(intptr_t loginId, const char* key, int channel) {                      \
    return Relk_InviteReplayControlByDate(loginId, key, channel, code);                                      \
  }
// Each line defines two functions: this one makes Relk_InviteReplayPre and
// Relk_InviteReplayPreByDate, both sending code 1. The names must match the declarations in the
// header, or callers will not link.
KAVO_RELK_NAMED_CONTROL(Pre, kRelkPrevious)
KAVO_RELK_NAMED_CONTROL(Next, kRelkNext)
KAVO_RELK_NAMED_CONTROL(Pause, kRelkPause)
KAVO_RELK_NAMED_CONTROL(Continue, kRelkContinue)
KAVO_RELK_NAMED_CONTROL(Stop, kRelkStop)
#undef KAVO_RELK_NAMED_CONTROL

void Relk_SetRealReplayCallback(RelkRealReplayCallback callback, void* user) {
  // The user pointer is handed back with each call on an SDK thread, so what it points to must
  // stay alive until this setter has been called again with null. The same holds for the two
  // setters below.
  CurrentRelk()->SetRealReplayCallback(callback, user);
}
void Relk_SetReplayByDateCallback(RelkReplayByDateCallback callback, void* user) {
  CurrentRelk()->SetReplayByDateCallback(callback, user);
}
void Relk_SetDownloadRealDataCallback(RelkDownloadDataCallback callback, void* user) {
  CurrentRelk()->SetDownloadRealDataCallback(callback, user);
}

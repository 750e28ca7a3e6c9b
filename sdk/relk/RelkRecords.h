#pragma once
// The relay SDK's recordings traffic: a peer searches this client's record
// files by file and by day, replays one file or one device's day, and
// downloads a file; the client side asks the same of a peer.
//
// Serving side: requests reach the message window as blocks (lParam the
// request id of a search, or the session id of a replay or download, which
// every answer gives back with the link handle the block carries). Control
// requests name their session by file (or by key and channel for a day
// replay); the SDK finds the session of the asking peer and drops a request
// for any other. A peer that goes away has its sessions stopped as if it had
// asked.
//
// Asking side: answers and stop notices arrive as blocks, the frames and the
// downloaded bytes through three callbacks on SDK threads.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sdk/media/MediaParam.h"
#include "sys/WinTypes.h"

enum : UINT {
  WM_RELK_REQ_REPLAY_SEARCH = 9044,
  WM_RELK_RSP_REPLAY_SEARCH = 9046,
  WM_RELK_REQ_REPLAY_START = 9048,
  WM_RELK_RSP_REPLAY_START = 9049,
  WM_RELK_REQ_REPLAY_CONTROL = 9050,
  WM_RELK_REQ_REPLAY_SEEK = 9051,
  WM_RELK_REQ_REPLAY_SPEED = 9052,
  WM_RELK_REPLAY_STOPPED = 9053,
  WM_RELK_REQ_DLOAD_START = 9054,
  WM_RELK_RSP_DLOAD_START = 9056,
  WM_RELK_REQ_DLOAD_STOP = 9058,
  WM_RELK_DLOAD_STOPPED = 9059,
  WM_RELK_REQ_REPLAY_SEARCH_BYDATE = 9074,
  WM_RELK_RSP_REPLAY_SEARCH_BYDATE = 9076,
  WM_RELK_REQ_REPLAY_START_BYDATE = 9078,
  WM_RELK_REQ_REPLAY_CONTROL_BYDATE = 9082,
  WM_RELK_REQ_REPLAY_SEEK_BYDATE = 9084,
  WM_RELK_REQ_REPLAY_SPEED_BYDATE = 9086,
  WM_RELK_REPLAY_STOPPED_BYDATE = 9088,
};

constexpr size_t kRelkPathSize = 264;
constexpr size_t kRelkMinuteMapSize = 1440;
// A file list text longer than this is never sent: the peer gets a failure.
constexpr size_t kRelkMaxFileListText = 2096127;

// 9044: a search by file.
struct _RELK_SEARCH_REQ {
  char szKey[40];
  int32_t nMedia;     // 40
  int32_t nChannel;   // 44, not used by the search
  int32_t nStream;    // 48
  int32_t nRecType;   // 52: 1 any, 2 schedule, 3 input alarm, 4 motion
  int32_t nSource;    // 56: 1 local records
  int32_t nPage;      // 60
  int64_t llMinSize;  // 64: -1 (or -2) none
  int64_t llMaxSize;  // 72
  char szStart[30];   // 80: "YYYY-MM-DD hh:mm:ss", local time
  char szEnd[30];     // 110
  int32_t nLink;      // 140: the asking peer's link
};
static_assert(sizeof(_RELK_SEARCH_REQ) == 144 && offsetof(_RELK_SEARCH_REQ, nLink) == 140);

// 9046: its answer. pText ("path?size|path?size|...") is kind 2.
struct _RELK_SEARCH_RSP {
  char szKey[40];
  int32_t nResult;  // 0 found
  int32_t nStream;
  int32_t nSource;
  int32_t nCount;
  char* pText;
};

// 9074: a search by day.
struct _RELK_DATE_SEARCH_REQ {
  char szKey[40];
  int32_t nWord40;
  int32_t nChannel;  // 44
  int32_t nLink;     // 48
  int32_t nYear;     // 52
  int32_t nMonth;    // 56
  int32_t nDay;      // 60
};
static_assert(sizeof(_RELK_DATE_SEARCH_REQ) == 64 && offsetof(_RELK_DATE_SEARCH_REQ, nDay) == 60);

// 9076: its answer: one byte a minute, 'A' schedule, 'B' alarm, 'C' none.
struct _RELK_DATE_SEARCH_RSP {
  char szKey[40];
  int32_t nResult;
  int32_t nChannel;
  char szMap[kRelkMinuteMapSize];
  int32_t nYear, nMonth, nDay;
  int32_t nReserved;
  double dDate;  // the day at 00:00 as days since 30 December 1899
};

// 9048 replay start and 9054 download start: one file.
struct _RELK_FILE_REQ {
  char szKey[40];
  int32_t nWord40;  // echoed in every answer
  int32_t nWord44;
  char szPath[kRelkPathSize];  // 48
  int32_t nLink;               // 312
};
static_assert(sizeof(_RELK_FILE_REQ) == 316 && offsetof(_RELK_FILE_REQ, nLink) == 312);

// 9050 control, 9051 seek, 9052 speed, 9058 download stop.
struct _RELK_REPLAY_CTRL {
  char szKey[40];
  int32_t nWord40;
  int32_t nWord44;
  int32_t nValue;              // 48: control code, second or speed code
  char szPath[kRelkPathSize];  // 52
};
static_assert(sizeof(_RELK_REPLAY_CTRL) == 316 && offsetof(_RELK_REPLAY_CTRL, szPath) == 52);

// 9078: a replay of one device's day from a second on.
struct _RELK_DATE_REQ {
  char szKey[44];
  int32_t nChannel;  // 44
  int32_t nLink;     // 48
  int32_t nYear;     // 52
  int32_t nMonth;    // 56
  int32_t nDay;      // 60
  int32_t nSecond;   // 64
};
static_assert(sizeof(_RELK_DATE_REQ) == 68 && offsetof(_RELK_DATE_REQ, nSecond) == 64);

// 9082 control, 9084 seek, 9086 speed of a day replay.
struct _RELK_DATE_CTRL {
  char szKey[44];
  int32_t nChannel;  // 44
  int32_t nValue;    // 48
};
static_assert(sizeof(_RELK_DATE_CTRL) == 52);

// 9049: the answer to a replay start. The first 48 bytes name the playback.
struct _RELK_REPLAY_START_RSP {
  char szKey[40];
  int32_t nWord40;
  int32_t nWord44;
  _AUDIO_PARAM audio;  // 48, first byte 0 when absent
  _VIDEO_PARAM video;  // 324
  int32_t nError;      // 0 playing, kRelkStillRecording: the file is still being written, else refused
  int32_t nTotal;      // the file's length in seconds
  char szPath[kRelkPathSize];
};
static_assert(offsetof(_RELK_REPLAY_START_RSP, audio) == 48 && offsetof(_RELK_REPLAY_START_RSP, video) == 324);

// 9056: the answer to a download start.
struct _RELK_DLOAD_START_RSP {
  char szKey[40];
  int32_t nWord40;
  int32_t nWord44;
  int32_t nResult;
  int32_t nReserved;
  uint64_t ullLength;
  char szPath[kRelkPathSize];
};

// A replay start refused because the server's recorder still writes the
// file; a peer that knows no more reads it as any refusal.
constexpr int32_t kRelkStillRecording = 2;

// 9053 replay stopped, 9059 download complete.
struct _RELK_FILE_NOTICE {
  char szKey[40];
  int32_t nWord40;
  int32_t nWord44;
  char szPath[kRelkPathSize];
};

// Why a stop notice came: the session ended (or was stopped), or the server
// it was relayed from was lost. The reason rides in the last bytes of the
// path field, behind the path's terminator, where a peer that knows nothing
// of it never looks and reads a plain stop. A path too long to leave room
// carries none.
enum : int32_t { kRelkNoticeEnded = 0, kRelkNoticeServerLost = 1 };
constexpr size_t kRelkNoticeReasonAt = kRelkPathSize - sizeof(int32_t);
inline void SetNoticeReason(_RELK_FILE_NOTICE& notice, int32_t reason) {
  if (strnlen(notice.szPath, kRelkPathSize) < kRelkNoticeReasonAt)
    std::memcpy(notice.szPath + kRelkNoticeReasonAt, &reason, sizeof reason);
}
inline int32_t NoticeReason(const _RELK_FILE_NOTICE& notice) {
  int32_t reason = kRelkNoticeEnded;
  if (strnlen(notice.szPath, kRelkPathSize) < kRelkNoticeReasonAt)
    std::memcpy(&reason, notice.szPath + kRelkNoticeReasonAt, sizeof reason);
  return reason;
}

// 9088: a day replay ended.
struct _RELK_DATE_NOTICE {
  char szKey[40];
  int32_t nReserved;
  int32_t nChannel;
};

// With every replayed frame.
struct _RELK_FRAME_INFO {
  int32_t nKeyFrame;  // 0: 1 when the frame starts a key frame
  int32_t nUnused;
  double dTimeMs;      // 8: position in the file in milliseconds
  uint32_t nSequence;  // 16: from 1
  int32_t nPad;
};
static_assert(sizeof(_RELK_FRAME_INFO) == 24 && offsetof(_RELK_FRAME_INFO, nSequence) == 16);

// A local date and time for the searches the asking side sends.
struct RelkTime {
  int year, month, day, hour, minute, second;
};

// Callbacks of the asking side (SDK threads; never after their setter has
// been called again with null).
using RelkRealReplayCallback = int (*)(int media, const BYTE* data, int length, const _RELK_FRAME_INFO* info,
                                       const char* path, void* user);
using RelkReplayByDateCallback = int (*)(const char* key, int channel, int media, const BYTE* data, int length,
                                         const _RELK_FRAME_INFO* info, const _VIDEO_PARAM* video,
                                         const _AUDIO_PARAM* audio, int firstFrame, int totalSeconds, int startSecond,
                                         void* user);
using RelkDownloadDataCallback = int (*)(const BYTE* data, int length, uint64_t received, uint64_t total,
                                         const char* path, void* user);

// ------------------------------------------------------------------ serving
void Relk_RspReplaySearch(int result, int link, LPARAM requestId, const char* key, int stream, int source, int count,
                          const char* text);
void Relk_RspReplaySearchByDate(int result, int link, LPARAM requestId, const char* key, int channel,
                                const char* minuteMap, double date);
void Relk_RspReplayStart(int result, int link, LPARAM sessionId, const char* key, int word40, int word44,
                         const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio, const char* path, int totalSeconds);
void Relk_ReportReplayData(int link, LPARAM sessionId, const char* key, int word40, int word44, int media,
                           const BYTE* data, int length, const _RELK_FRAME_INFO* info, const char* path);
void Relk_NotifyReplayStop(int link, LPARAM sessionId, const char* key, int word40, int word44, const char* path);
void Relk_RspDloadStart(int result, int link, LPARAM sessionId, const char* key, int word40, int word44, int one,
                        uint32_t lengthLow, uint32_t lengthHigh, const char* path);
void Relk_ReportDloadData(int link, LPARAM sessionId, const char* key, int word40, int word44, int one,
                          const BYTE* data, int length, uint32_t offsetLow, uint32_t offsetHigh, uint32_t lengthLow,
                          uint32_t lengthHigh, const char* path);
void Relk_NotifyDloadStop(int link, LPARAM sessionId, const char* key, int word40, int word44, const char* path);
void Relk_ReportReplayDataByDate(int link, LPARAM sessionId, const char* key, int channel, int media, const BYTE* data,
                                 int length, const _RELK_FRAME_INFO* info, const _VIDEO_PARAM* video,
                                 const _AUDIO_PARAM* audio, int firstFrame, int totalSeconds, int startSecond);
void Relk_NotifyReplayStopByDate(int link, LPARAM sessionId, const char* key, int channel);

// ------------------------------------------------------------------ asking
// Each returns non-zero when the request went out.
int Relk_InviteReplaySearch(intptr_t loginId, const char* key, int stream, int channel, int media, int recType,
                            int source, int page, const RelkTime* start, const RelkTime* end, int64_t minSize,
                            int64_t maxSize);
int Relk_InviteReplaySearchByDate(intptr_t loginId, const char* key, int channel, int year, int month, int day);
int Relk_InviteReplayStart(intptr_t loginId, const char* key, int word40, int word44, int one, const char* path);
int Relk_InviteReplayControl(intptr_t loginId, const char* key, int word40, int word44, int code, const char* path);
int Relk_InviteReplaySeek(intptr_t loginId, const char* key, int word40, int word44, int second, const char* path);
int Relk_InviteReplaySpeed(intptr_t loginId, const char* key, int word40, int word44, int speed, const char* path);
int Relk_InviteDloadStart(intptr_t loginId, const char* key, int word40, int word44, int one, const char* path);
int Relk_InviteDloadStop(intptr_t loginId, const char* key, int word40, int word44, const char* path);
// A device's day from a second on; the day is an OLE date (its time of day is ignored).
int Relk_InviteReplayStartByDate(intptr_t loginId, const char* key, int channel, double date, int second);
int Relk_InviteReplayControlByDate(intptr_t loginId, const char* key, int channel, int code);
int Relk_InviteReplaySeekByDate(intptr_t loginId, const char* key, int channel, int second);
int Relk_InviteReplaySpeedByDate(intptr_t loginId, const char* key, int channel, int speed);

// Named replay controls over the control codes (1 previous, 2 next, 3 pause,
// 4 continue, 5 stop, 6 and 7 pause and continue that only set the flag).
enum RelkReplayCode {
  kRelkPrevious = 1,
  kRelkNext = 2,
  kRelkPause = 3,
  kRelkContinue = 4,
  kRelkStop = 5,
  kRelkPauseFlag = 6,
  kRelkContinueFlag = 7
};
int Relk_InviteReplayPre(intptr_t loginId, const char* key, int word40, int word44, const char* path);
int Relk_InviteReplayNext(intptr_t loginId, const char* key, int word40, int word44, const char* path);
int Relk_InviteReplayPause(intptr_t loginId, const char* key, int word40, int word44, const char* path);
int Relk_InviteReplayContinue(intptr_t loginId, const char* key, int word40, int word44, const char* path);
int Relk_InviteReplayStop(intptr_t loginId, const char* key, int word40, int word44, const char* path);
int Relk_InviteReplayPreByDate(intptr_t loginId, const char* key, int channel);
int Relk_InviteReplayNextByDate(intptr_t loginId, const char* key, int channel);
int Relk_InviteReplayPauseByDate(intptr_t loginId, const char* key, int channel);
int Relk_InviteReplayContinueByDate(intptr_t loginId, const char* key, int channel);
int Relk_InviteReplayStopByDate(intptr_t loginId, const char* key, int channel);

void Relk_SetRealReplayCallback(RelkRealReplayCallback callback, void* user);
void Relk_SetReplayByDateCallback(RelkReplayByDateCallback callback, void* user);
void Relk_SetDownloadRealDataCallback(RelkDownloadDataCallback callback, void* user);

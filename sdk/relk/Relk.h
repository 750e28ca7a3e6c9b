#pragma once
// The relay-platform SDK: one library is both the forwarding service that
// serves this client's devices to peers (Relk_StartRelk) and the client of
// other relay servers (Relk_Login). It reports to one message window by the
// messages 9024..9088 below and to five callbacks.
//
// Blocks handed to the message window are the SDK's: the handler returns a
// block with Relk_Delete kind 1 and an array or text a block points to with
// kind 2. Callbacks run on SDK threads and never after the call that
// unregisters them has returned.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/DeviceBlocks.h"
#include "sdk/media/MediaParam.h"
#include "sdk/relk/RelkDevItem.h"
#include "sdk/relk/RelkRecords.h"
#include "sys/WinTypes.h"

class CMsgTarget;

enum : UINT {
  WM_RELK_LOGIN_LOST = 9024,  // lParam login id
  // A relay server refused this client's login because its own servers form
  // a chain it does not serve through; wParam the server's address text
  // (kind 1), lParam its port. Once until a login to it succeeds.
  WM_RELK_LOGIN_REFUSED = 9025,
  WM_RELK_CHECK_USER = 9026,  // synchronous; lParam a RelkCheckUserRequest (see below)
  WM_RELK_REQ_DEVICE_LIST = 9028,
  WM_RELK_RSP_DEVICE_LIST = 9030,
  WM_RELK_DEVICE_STATE = 9032,
  WM_RELK_ALARM_INFO = 9034,
  WM_RELK_DEVICE_LIST_UPDATED = 9035,
  WM_RELK_REQ_DEVICE_VIDEO = 9038,
  WM_RELK_RSP_DEVICE_VIDEO = 9040,  // lParam 0 answered, else why it was refused (RelkVideoRefusal)
  WM_RELK_VIDEO_ENDED = 9041,       // the server ended a video shown here; wParam a _RELK_VIDEO_END
  WM_RELK_REQ_CLOSE_VIDEO = 9042,   // lParam the link handle of the peer that closes
  WM_RELK_REQ_PTZ_DIRECTION = 9066,
  WM_RELK_REQ_PRESET_LIST = 9068,
  WM_RELK_RSP_PRESET_LIST = 9069,
  WM_RELK_REQ_PTZ_PRESET = 9070,
  WM_RELK_REQ_PTZ_ADVANCE = 9072,
};

// The verdict a server sends a login; a peer that knows only 0 and 1 reads
// every other value as refused.
enum RelkLoginVerdict : int32_t {
  kRelkLoginAccepted = 0,
  kRelkLoginRefused = 1,       // a wrong user or password
  kRelkLoginFull = 2,          // every place of the service is taken
  kRelkLoginChainTooLong = 3,  // the server's own relay servers serve further ones (a long chain, or a loop)
  // Never sent: the server is logged into this client already, so this
  // login would close a loop of two. A server that sees the loop first
  // answers kRelkLoginChainTooLong, which older clients know.
  kRelkLoginLoop = 4,
  kRelkLoginUnanswered = -1,  // never sent: no server, or no verdict within the limit
};

// Why a video invitation was refused: the id of the refusing answer's
// frame. An older peer reads every value but 0 as refused.
enum RelkVideoRefusal : int32_t {
  kRelkVideoRefused = 1,       // no such device, offline, or its stream would not open
  kRelkVideoLimitReached = 2,  // the serving side forwards as many videos as its limit allows
};

constexpr size_t kRelkKeySize = 40;
constexpr size_t kRelkDevItemSize = sizeof(_RELK_DEV_ITEM);

// 9038: a peer asks for the live video of a device. The link handle names
// the asking peer, so that each peer's video is its own: a close (9042,
// lParam the link) ends only that peer's video. It travels in no frame.
struct _RELK_VIDEO_REQ {
  char szKey[kRelkKeySize];
  int32_t nStream;  // 1 main, 0 sub
  int32_t nChannel;
  int32_t nWord3;  // echoed in the answer
  int32_t nLink;   // set by the serving SDK
};
static_assert(sizeof(_RELK_VIDEO_REQ) == 56 && offsetof(_RELK_VIDEO_REQ, nWord3) == 48);
constexpr size_t kRelkVideoReqWire = offsetof(_RELK_VIDEO_REQ, nLink);  // what a peer sends

// 9041: a video the server ended while this client watched it, and why.
enum RelkVideoEnd : int32_t {
  kRelkEndStreamStopped = 1,   // the device's stream ended there
  kRelkEndServiceStopped = 2,  // the forwarding service stopped (or its program closed)
};
struct _RELK_VIDEO_END {
  char szKey[kRelkKeySize];
  int32_t nStream;
  int32_t nChannel;
  int32_t nReason;  // RelkVideoEnd
};
static_assert(sizeof(_RELK_VIDEO_END) == 52);

// 9042 close request, 9032 device state, 9068 preset-list request, 9034 alarm key.
struct _RELK_KEY_REQ {
  char szKey[kRelkKeySize];
  int32_t nStream;
  int32_t nChannel;
};
static_assert(sizeof(_RELK_KEY_REQ) == 48 && offsetof(_RELK_KEY_REQ, nChannel) == 44);

// 9040: the answer to a video invitation. The audio parameters come first:
// the 536-byte video block does not fit between 48 and 324.
struct _RELK_VIDEO_RSP {
  char szKey[kRelkKeySize];
  int32_t nStream;
  int32_t nChannel;
  _AUDIO_PARAM audio;  // empty (first byte 0) when the stream has none
  _VIDEO_PARAM video;
};
static_assert(offsetof(_RELK_VIDEO_RSP, audio) == 48 && offsetof(_RELK_VIDEO_RSP, video) == 324);
static_assert(sizeof(_RELK_VIDEO_RSP) == 860);

// 9030: a server's device list. pItems is kind 2, the block kind 1.
struct _RELK_DEVLIST_RSP {
  _RELK_DEV_ITEM* pItems;
  int32_t nCount;
};

// 9066 PTZ direction, 9072 advanced command (only nCode).
struct _RELK_PTZ_REQ {
  char szKey[kRelkKeySize];
  int32_t nStream;
  int32_t nChannel;
  int32_t nPan;  // 9072: the command code
  int32_t nTilt;
  int32_t nCode;
};
static_assert(sizeof(_RELK_PTZ_REQ) == 60 && offsetof(_RELK_PTZ_REQ, nCode) == 56);

constexpr size_t kRelkPresetTextSize = 1024;
// 9070 preset command (text at 48) and 9069 preset-list answer.
struct _RELK_PRESET_BLOCK {
  char szKey[kRelkKeySize];
  int32_t nStream;
  int32_t nChannel;
  char szText[kRelkPresetTextSize];
};
static_assert(offsetof(_RELK_PRESET_BLOCK, szText) == 48);

// 9026 travels as an owned message: the handler answers with its return
// value (0 accept, 1 refuse), which the SDK's waiting thread receives.
// A request that is dropped unanswered counts as refused.
struct RelkAnswer;
struct RelkCheckUserRequest {
  char szUser[64] = {};
  char szPassword[64] = {};  // upper-case MD5 hex of the peer's password
  std::shared_ptr<RelkAnswer> answer;
  RelkCheckUserRequest();
  ~RelkCheckUserRequest();
};
void RelkAnswerCheckUser(RelkCheckUserRequest* request, LRESULT result);

// Callbacks (plain function pointers; they run on SDK threads).
using RelkGetUserIdCallback = intptr_t (*)(const char* key, int stream, int channel, void* user);
// Asked before a peer's request goes on over a login: non-zero lets it go.
using RelkForwardGuardCallback = int (*)(intptr_t loginId, void* user);
using RelkRealDataCallback = int (*)(int stream, int channel, int word3, int media, const BYTE* data, int length,
                                     const _FRAME_INFO* info, void* user);

// Lifetime and message window.
void Relk_Init();
void Relk_Release();
void Relk_SetMsgWnd(CMsgTarget* wnd);
void Relk_SetGetUserIdCallback(RelkGetUserIdCallback callback, void* user);
void Relk_SetForwardGuardCallback(RelkForwardGuardCallback callback, void* user);
void Relk_Delete(void* block, int kind);

// Forwarding service (server role).
int Relk_StartRelk(const char* localIp, int port, int videoCount, int userCount);
void Relk_StopRelk();
int Relk_ModifyChannelCount(int videoCount, int userCount);
void Relk_RspDeviceList(int result, LPARAM requestId, const _RELK_DEV_ITEM* items, int count);
intptr_t Relk_RspDeviceVideo(int result, const char* key, int stream, int channel, int word3, LPARAM requestId,
                             const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio);
void Relk_ReportAVData(intptr_t relayHandle, const char* key, int stream, int channel, int media, const BYTE* data,
                       int length, const _FRAME_INFO* info);
// Ends a served video. Unless its peer asked for the close, the peer is
// told the video ended and why (RelkVideoEnd).
void Relk_CloseDeviceVideo(intptr_t relayHandle, int reason = kRelkEndStreamStopped);
void Relk_ReportDeviceState(const char* key, int channel, int state);
void Relk_NotifyUpdateDeviceList();
int Relk_ReportAlarmInfo(const char* key, int channel, const _DEV_ALARM_INFO* block);
void Relk_RspInvitePreset(const char* key, int stream, int channel, const char* presets);

// Client role.
// The login id, 0 when refused or unanswered; `verdict`, when given, says
// which (a RelkLoginVerdict).
intptr_t Relk_Login(const char* serverIp, int port, const char* user, const char* password, int32_t* verdict = nullptr);
void Relk_LoginOut(intptr_t loginId);
int Relk_InviteDeviceList(intptr_t loginId);
bool Relk_IsInnerIp(intptr_t loginId);
void Relk_InviteDeviceVideo(intptr_t loginId, const char* key, int stream, int channel);
void Relk_InviteCloseDeviceVideo(intptr_t loginId, const char* key, int stream, int channel);
void Relk_SetRealDataCallback(RelkRealDataCallback callback, const char* key, int stream, int channel, void* user);
void Relk_InvitePreset(intptr_t loginId, const char* key, int stream, int channel);
int Relk_SetPtzDirection(intptr_t loginId, const char* key, int stream, int channel, int code, int pan, int tilt);
int Relk_SetPtzPreset(intptr_t loginId, const char* key, int stream, int channel, const char* command);
int Relk_SetPtzAdvance(intptr_t loginId, const char* key, int stream, int channel, int code);

// True for 10/8, 172.16/12, 192.168/16 and 127/8.
bool RelkIsInnerAddress(const char* dottedIp);

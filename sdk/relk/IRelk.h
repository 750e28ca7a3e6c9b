#pragma once
// The relay SDK behind its Relk_ functions: the real engine, or a fake that
// tests install in its place.
#include <string>

#include "sdk/relk/Relk.h"

namespace kavo::relk {

class IRelk {
 public:
  virtual ~IRelk() = default;
  virtual void SetMsgWnd(CMsgTarget* wnd) = 0;
  virtual void SetGetUserIdCallback(RelkGetUserIdCallback callback, void* user) = 0;
  virtual void SetForwardGuardCallback(RelkForwardGuardCallback callback, void* user) = 0;
  virtual void Delete(void* block, int kind) = 0;

  virtual int StartRelk(const char* localIp, int port, int videoCount, int userCount) = 0;
  virtual void StopRelk() = 0;
  virtual int ModifyChannelCount(int videoCount, int userCount) = 0;
  virtual void RspDeviceList(int result, LPARAM requestId, const _RELK_DEV_ITEM* items, int count) = 0;
  virtual intptr_t RspDeviceVideo(int result, const char* key, int stream, int channel, int word3, LPARAM requestId,
                                  const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio) = 0;
  virtual void ReportAVData(intptr_t relay, const char* key, int stream, int channel, int media, const BYTE* data,
                            int length, const _FRAME_INFO* info) = 0;
  virtual void CloseDeviceVideo(intptr_t relay, int reason) = 0;
  virtual void ReportDeviceState(const char* key, int channel, int state) = 0;
  virtual void NotifyUpdateDeviceList() = 0;
  virtual int ReportAlarmInfo(const char* key, int channel, const _DEV_ALARM_INFO* block) = 0;
  virtual void RspInvitePreset(const char* key, int stream, int channel, const char* presets) = 0;

  virtual intptr_t Login(const char* serverIp, int port, const char* user, const char* password,
                         int32_t* verdict = nullptr) = 0;
  virtual void LoginOut(intptr_t loginId) = 0;
  virtual int InviteDeviceList(intptr_t loginId) = 0;
  virtual bool IsInnerIp(intptr_t loginId) = 0;
  virtual void InviteDeviceVideo(intptr_t loginId, const char* key, int stream, int channel) = 0;
  virtual void InviteCloseDeviceVideo(intptr_t loginId, const char* key, int stream, int channel) = 0;
  virtual void SetRealDataCallback(RelkRealDataCallback callback, const char* key, int stream, int channel,
                                   void* user) = 0;
  virtual void InvitePreset(intptr_t loginId, const char* key, int stream, int channel) = 0;
  virtual int SetPtzDirection(intptr_t loginId, const char* key, int stream, int channel, int code, int pan,
                              int tilt) = 0;
  virtual int SetPtzPreset(intptr_t loginId, const char* key, int stream, int channel, const char* command) = 0;
  virtual int SetPtzAdvance(intptr_t loginId, const char* key, int stream, int channel, int code) = 0;

  // Recordings traffic (RelkRecords.h), as frames the Relk_ functions build.
  // Serving: an answer or data for the search request or session `id` to the
  // peer of `link`; `ends` closes the session; `droppable` data may be lost
  // while the peer lags.
  virtual void AnswerPeer(int /*link*/, LPARAM /*id*/, uint16_t /*type*/, const std::string& /*body*/, bool /*ends*/,
                          bool /*droppable*/) {}
  // Asking: a request to a relay server; false when it did not go out.
  virtual bool AskServer(intptr_t /*loginId*/, uint16_t /*type*/, const std::string& /*body*/) { return false; }
  virtual void SetRealReplayCallback(RelkRealReplayCallback /*callback*/, void* /*user*/) {}
  virtual void SetReplayByDateCallback(RelkReplayByDateCallback /*callback*/, void* /*user*/) {}
  virtual void SetDownloadRealDataCallback(RelkDownloadDataCallback /*callback*/, void* /*user*/) {}
};

// The instance the Relk_ functions use; null restores the real engine.
void InstallRelk(IRelk* relk);
IRelk* CurrentRelk();

// Blocks are plain heap memory: both kinds come back through Relk_Delete.
void* NewBlock(size_t size);
void FreeBlock(void* block);

}  // namespace kavo::relk

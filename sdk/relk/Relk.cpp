// The Relk_ functions: each forwards to the installed SDK instance.
#include <arpa/inet.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "sdk/relk/IRelk.h"
#include "sdk/relk/RelkEngine.h"

namespace kavo::relk {
namespace {

// Guards the two pointers below. It is held only while one is chosen or swapped, not during the
// forwarded call, so a slow login does not block the other functions.
std::mutex g_instanceMutex;
// Made at the first need and null again after ReleaseEngine.
std::unique_ptr<RelkEngine> g_engine;
// Not owned: whoever installs an instance keeps it alive until it is uninstalled. While set, it
// goes before the engine.
IRelk* g_installed = nullptr;

}  // namespace

// Swaps the pointer and nothing more. An engine that already exists stays as it is underneath, no
// window or callback is carried over, and calls under way on the former instance are not waited
// for.
void InstallRelk(IRelk* relk) {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  g_installed = relk;
}

// The installed instance is looked at first, so under a fake no engine is ever created here.
// Creating the engine inside the lock keeps two first callers from making two. The raw pointer is
// good only until ReleaseEngine or the end of the installed object, which is why the Relk_
// functions fetch it anew for each call.
IRelk* CurrentRelk() {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  if (g_installed) return g_installed;
  if (!g_engine) g_engine = std::make_unique<RelkEngine>();
  return g_engine.get();
}

// The memory comes zeroed. A size of 0 is raised to 1, so null can only mean that memory ran out.
void* NewBlock(size_t size) { return std::calloc(1, size ? size : 1); }
// Pairs with calloc: no destructor runs, so a block must not hold members that need one. Null is
// allowed.
void FreeBlock(void* block) { std::free(block); }

// The engine is moved out under the lock and destroyed after it. If its threads were joined with
// the lock held, one of them calling a Relk_ function would wait in CurrentRelk for the mutex, and
// neither side would finish. A second call finds null and does nothing.
void ReleaseEngine() {
  std::unique_ptr<RelkEngine> engine;
  {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    engine = std::move(g_engine);
  }
  engine.reset();  // joins its threads outside the lock
}

}  // namespace kavo::relk

using kavo::relk::CurrentRelk;

// Null, malformed text and IPv6 addresses all give false.
bool RelkIsInnerAddress(const char* dottedIp) {
  in_addr addr{};
  if (!dottedIp || inet_pton(AF_INET, dottedIp, &addr) != 1) return false;
  // In host order the first number of the address sits in the top eight bits, which the shifts
  // below rely on.
  const uint32_t a = ntohl(addr.s_addr);
  // The 172 range is twelve bits wide: 172 and the upper half of the second number, which must be
  // 1. A second number of 20 matches (20 >> 4 is 1), 32 does not (it gives 2).
  return (a >> 24) == 10 || (a >> 20) == ((172u << 4) | 1) || (a >> 16) == ((192u << 8) | 168) || (a >> 24) == 127;
}

// Called for its side effect of creating the engine; with an instance installed it does nothing.
void Relk_Init() { CurrentRelk(); }
// Leaves an installed instance in place. Any later Relk_ call without one creates a fresh engine,
// so this has to come last.
void Relk_Release() { kavo::relk::ReleaseEngine(); }
void Relk_SetMsgWnd(CMsgTarget* wnd) { CurrentRelk()->SetMsgWnd(wnd); }
void Relk_SetGetUserIdCallback(RelkGetUserIdCallback callback, void* user) {
  CurrentRelk()->SetGetUserIdCallback(callback, user);
}
void Relk_SetForwardGuardCallback(RelkForwardGuardCallback callback, void* user) {
  CurrentRelk()->SetForwardGuardCallback(callback, user);
}
// Goes through the instance rather than straight to FreeBlock, which lets a fake count the
// returns.
void Relk_Delete(void* block, int kind) { CurrentRelk()->Delete(block, kind); }
int Relk_StartRelk(const char* localIp, int port, int videoCount, int userCount) {
  return CurrentRelk()->StartRelk(localIp, port, videoCount, userCount);
}
// Like the other forwards, this creates an engine if there is none yet, even just to stop it.
void Relk_StopRelk() { CurrentRelk()->StopRelk(); }
int Relk_ModifyChannelCount(int videoCount, int userCount) {
  return CurrentRelk()->ModifyChannelCount(videoCount, userCount);
}
void Relk_RspDeviceList(int result, LPARAM requestId, const _RELK_DEV_ITEM* items, int count) {
  CurrentRelk()->RspDeviceList(result, requestId, items, count);
}
intptr_t Relk_RspDeviceVideo(int result, const char* key, int stream, int channel, int word3, LPARAM requestId,
                             const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio) {
  return CurrentRelk()->RspDeviceVideo(result, key, stream, channel, word3, requestId, video, audio);
}
void Relk_ReportAVData(intptr_t relay, const char* key, int stream, int channel, int media, const BYTE* data,
                       int length, const _FRAME_INFO* info) {
  CurrentRelk()->ReportAVData(relay, key, stream, channel, media, data, length, info);
}
void Relk_CloseDeviceVideo(intptr_t relay, int reason) { CurrentRelk()->CloseDeviceVideo(relay, reason); }
void Relk_ReportDeviceState(const char* key, int channel, int state) {
  CurrentRelk()->ReportDeviceState(key, channel, state);
}
void Relk_NotifyUpdateDeviceList() { CurrentRelk()->NotifyUpdateDeviceList(); }
int Relk_ReportAlarmInfo(const char* key, int channel, const _DEV_ALARM_INFO* block) {
  return CurrentRelk()->ReportAlarmInfo(key, channel, block);
}
void Relk_RspInvitePreset(const char* key, int stream, int channel, const char* presets) {
  CurrentRelk()->RspInvitePreset(key, stream, channel, presets);
}
intptr_t Relk_Login(const char* serverIp, int port, const char* user, const char* password, int32_t* verdict) {
  return CurrentRelk()->Login(serverIp, port, user, password, verdict);
}
void Relk_LoginOut(intptr_t loginId) { CurrentRelk()->LoginOut(loginId); }
int Relk_InviteDeviceList(intptr_t loginId) { return CurrentRelk()->InviteDeviceList(loginId); }
bool Relk_IsInnerIp(intptr_t loginId) { return CurrentRelk()->IsInnerIp(loginId); }
void Relk_InviteDeviceVideo(intptr_t loginId, const char* key, int stream, int channel) {
  CurrentRelk()->InviteDeviceVideo(loginId, key, stream, channel);
}
void Relk_InviteCloseDeviceVideo(intptr_t loginId, const char* key, int stream, int channel) {
  CurrentRelk()->InviteCloseDeviceVideo(loginId, key, stream, channel);
}
// By the rule in Relk.h the old callback no longer runs once the unregistering call has returned,
// so what `user` points to must live until then.
void Relk_SetRealDataCallback(RelkRealDataCallback callback, const char* key, int stream, int channel, void* user) {
  CurrentRelk()->SetRealDataCallback(callback, key, stream, channel, user);
}
void Relk_InvitePreset(intptr_t loginId, const char* key, int stream, int channel) {
  CurrentRelk()->InvitePreset(loginId, key, stream, channel);
}
int Relk_SetPtzDirection(intptr_t loginId, const char* key, int stream, int channel, int code, int pan, int tilt) {
  return CurrentRelk()->SetPtzDirection(loginId, key, stream, channel, code, pan, tilt);
}
int Relk_SetPtzPreset(intptr_t loginId, const char* key, int stream, int channel, const char* command) {
  return CurrentRelk()->SetPtzPreset(loginId, key, stream, channel, command);
}
int Relk_SetPtzAdvance(intptr_t loginId, const char* key, int stream, int channel, int code) {
  return CurrentRelk()->SetPtzAdvance(loginId, key, stream, channel, code);
}

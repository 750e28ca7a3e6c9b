/*
 * Gives the program one access point, Vistel(), to the library behind the IVistel interface.
 * Normally it returns a CVistelLib, whose methods pass their arguments unchanged to the OVF_
 * functions and return their results. SetVistel puts another implementation in its place for later
 * calls of Vistel().
 */
#include "VistelLib.h"

#include <atomic>

namespace {
// Null means that the real library is used.
std::atomic<IVistel*> g_override{nullptr};
}  // namespace

IVistel& Vistel() {
  // Built at the first call, even when an override is set.
  static CVistelLib real;
  IVistel* v = g_override.load();
  return v ? *v : real;
}

// Takes no ownership: the object must outlive its use, and null brings back the real library. A
// reference obtained from Vistel() earlier still points to the former object.
void SetVistel(IVistel* vistel) { g_override.store(vistel); }

void CVistelLib::StartSearch() { OVF_StartSearch(); }
void CVistelLib::StopSearch() { OVF_StopSearch(); }
int CVistelLib::GetSearchCount() { return OVF_GetSearchCount(); }
// The forwarders add no checks, so the buffer rules of the OVF_ functions hold here too: url needs
// 256 bytes.
int CVistelLib::GetSearchInfo(char* url, int index) { return OVF_GetSearchInfo(url, index); }
int CVistelLib::GetAddrByIP(const char* ip, char* url) { return OVF_GetAddrByIP(ip, url); }
int CVistelLib::GetCapabilities(const char* url, const char* user, const char* password, void* caps) {
  return OVF_GetCapabilities(url, user, password, caps);
}
int CVistelLib::GetDevInfo(const char* url, const char* user, const char* password, void* info) {
  return OVF_GetDevInfo(url, user, password, info);
}
int CVistelLib::SetNetworkInterface(const char* url, const char* user, const char* password,
                                    const OVF_NET_SETTINGS* settings, char* error, int errorSize) {
  return OVF_SetNetworkInterface(url, user, password, settings, error, errorSize);
}
int CVistelLib::SetCallBackAlarmInfo(const char* eventUrl, const char* user, const char* password,
                                     OVF_ALARM_CALLBACK callback, void* context) {
  // Returns a handle, with 0 for failure. The context must stay valid until UnSetCallBackAlarmInfo
  // has returned for that handle.
  return OVF_SetCallBackAlarmInfo(eventUrl, user, password, callback, context);
}
int CVistelLib::UnSetCallBackAlarmInfo(int handle) { return OVF_UnSetCallBackAlarmInfo(handle); }
int CVistelLib::PtzContinuousMove(const void* info, int direction, float pan, float tilt, const char* user,
                                  const char* password) {
  return OVF_PTZ_ContinuousMove(info, direction, pan, tilt, user, password);
}
int CVistelLib::PtzStopMove(const void* info, const char* user, const char* password) {
  return OVF_PTZ_StopMove(info, user, password);
}
int CVistelLib::PtzZoom(const void* info, int direction, float speed, const char* user, const char* password) {
  return OVF_PTZ_Zoom(info, direction, speed, user, password);
}
int CVistelLib::PtzStopZoom(const void* info, const char* user, const char* password) {
  return OVF_PTZ_StopZoom(info, user, password);
}
int CVistelLib::PtzGetPresets(const void* info, const char* user, const char* password, char (*names)[64], int* count) {
  // count goes in as the capacity of names and comes back as the number filled.
  return OVF_PTZ_GetPresets(info, user, password, names, count);
}
int CVistelLib::PtzGotoPreset(const void* info, const char* user, const char* password, const char* name) {
  return OVF_PTZ_GotoPreset(info, user, password, name);
}
int CVistelLib::PtzAddPreset(const void* info, const char* user, const char* password, const char* number) {
  return OVF_PTZ_AddPreset(info, user, password, number);
}
int CVistelLib::PtzRemovePreset(const void* info, const char* user, const char* password, const char* name) {
  return OVF_PTZ_RemovePreset(info, user, password, name);
}

/*
 * Declares the concrete IVistel whose methods forward to the OVF_ functions. It adds no fields of
 * its own, so state such as a running search or an alarm subscription lies outside this class.
 * Callers drive it through the IVistel interface: discovery first yields device addresses, then
 * capability, network, alarm and PTZ calls take such an address or a device record with the
 * credentials on every call.
 */
#pragma once
// The real library behind IVistel: each call goes to its OVF_ function.
#include "IVistel.h"

class CVistelLib : public IVistel {
 public:
  void StartSearch() override;
  void StopSearch() override;
  int GetSearchCount() override;
  int GetSearchInfo(char* url, int index) override;
  int GetAddrByIP(const char* ip, char* url) override;
  int GetCapabilities(const char* url, const char* user, const char* password, void* caps) override;
  int GetDevInfo(const char* url, const char* user, const char* password, void* info) override;
  int SetNetworkInterface(const char* url, const char* user, const char* password, const OVF_NET_SETTINGS* settings,
                          char* error, int errorSize) override;
  int SetCallBackAlarmInfo(const char* eventUrl, const char* user, const char* password, OVF_ALARM_CALLBACK callback,
                           void* context) override;
  int UnSetCallBackAlarmInfo(int handle) override;
  int PtzContinuousMove(const void* info, int direction, float pan, float tilt, const char* user,
                        const char* password) override;
  int PtzStopMove(const void* info, const char* user, const char* password) override;
  int PtzZoom(const void* info, int direction, float speed, const char* user, const char* password) override;
  int PtzStopZoom(const void* info, const char* user, const char* password) override;
  // The names parameter points to rows of 64 characters, so a preset name and its terminator must
  // fit in one row.
  int PtzGetPresets(const void* info, const char* user, const char* password, char (*names)[64], int* count) override;
  int PtzGotoPreset(const void* info, const char* user, const char* password, const char* name) override;
  int PtzAddPreset(const void* info, const char* user, const char* password, const char* number) override;
  int PtzRemovePreset(const void* info, const char* user, const char* password, const char* name) override;
};

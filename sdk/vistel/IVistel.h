#pragma once
// The operations of the ONVIF library as callers use them, behind an
// interface so unit tests of callers can swap in FakeVistel.
#include "Vistel.h"

class IVistel {
 public:
  virtual ~IVistel() = default;
  virtual void StartSearch() = 0;
  virtual void StopSearch() = 0;
  virtual int GetSearchCount() = 0;
  virtual int GetSearchInfo(char* url, int index) = 0;
  virtual int GetAddrByIP(const char* ip, char* url) = 0;
  virtual int GetCapabilities(const char* url, const char* user, const char* password, void* caps) = 0;
  virtual int GetDevInfo(const char* url, const char* user, const char* password, void* info) = 0;
  virtual int SetNetworkInterface(const char* url, const char* user, const char* password,
                                  const OVF_NET_SETTINGS* settings, char* error, int errorSize) = 0;
  virtual int SetCallBackAlarmInfo(const char* eventUrl, const char* user, const char* password,
                                   OVF_ALARM_CALLBACK callback, void* context) = 0;
  virtual int UnSetCallBackAlarmInfo(int handle) = 0;
  virtual int PtzContinuousMove(const void* info, int direction, float pan, float tilt, const char* user,
                                const char* password) = 0;
  virtual int PtzStopMove(const void* info, const char* user, const char* password) = 0;
  virtual int PtzZoom(const void* info, int direction, float speed, const char* user, const char* password) = 0;
  virtual int PtzStopZoom(const void* info, const char* user, const char* password) = 0;
  virtual int PtzGetPresets(const void* info, const char* user, const char* password, char (*names)[64],
                            int* count) = 0;
  virtual int PtzGotoPreset(const void* info, const char* user, const char* password, const char* name) = 0;
  virtual int PtzAddPreset(const void* info, const char* user, const char* password, const char* number) = 0;
  virtual int PtzRemovePreset(const void* info, const char* user, const char* password, const char* name) = 0;
};

// The library in use: the real one unless a test installed another.
IVistel& Vistel();
// Installs an implementation (not owned); nullptr brings back the real one.
void SetVistel(IVistel* vistel);

#pragma once
// Vistel, the ONVIF client library: WS-Discovery, device and media
// information, network change, event subscriptions and PTZ, over SOAP 1.2
// and HTTP. Texts are zero-terminated GBK ("ANSI"); every call blocks the
// calling thread and may be called from any thread.
#include <cstdint>

extern "C" {

// One alarm the device reported, as the subscription's callback gets it.
struct OVF_ALARM_INFO {
  char szAddr[64];     // the host the client reaches the device at
  uint16_t wTime[8];   // local time: year, month, day of week, day, hour, minute, second, ms
  int32_t nAlarmType;  // 12 video lost, 13 video block, 14 motion, 16 input low to high
  char szText[128];    // the event's topic
};
// Called on the subscription's own thread; its result is ignored.
typedef int (*OVF_ALARM_CALLBACK)(OVF_ALARM_INFO* pInfo, void* pContext);

// The four texts OVF_SetNetworkInterface writes, each zero-filled.
struct OVF_NET_SETTINGS {
  char szIPAddr[256];
  char szNetMask[256];
  char szGateway[256];
  char szDNS[256];
};

// Results: 0 success; -99 the device answered and refused the credentials;
// -1 bad arguments; -2 no connection or no answer in time; -3 HTTP error;
// -4 another SOAP fault; -5 an unusable answer.

void OVF_StartSearch(void);
void OVF_StopSearch(void);
int OVF_GetSearchCount(void);
// Copies the device-service address of result nIndex into szUrl[256]; 0 when it exists.
int OVF_GetSearchInfo(char* szUrl, int nIndex);
// Finds the device-service address of the device at an IPv4 address, or at
// "address:port" (the service's own port: asked at its standard path).
int OVF_GetAddrByIP(const char* szIP, char* szUrl);

int OVF_GetCapabilities(const char* szUrl, const char* szUser, const char* szPassword, void* pCaps /* 1556 bytes */);
int OVF_GetDevInfo(const char* szUrl, const char* szUser, const char* szPassword, void* pInfo /* 3220 bytes */);
int OVF_SetNetworkInterface(const char* szUrl, const char* szUser, const char* szPassword,
                            const OVF_NET_SETTINGS* pSettings, char* szError, int nErrorSize);

// Subscribes to the device's events; the subscription is made (and made
// again after a loss) on its own thread. Returns a handle, 0 on failure.
int OVF_SetCallBackAlarmInfo(const char* szEventUrl, const char* szUser, const char* szPassword,
                             OVF_ALARM_CALLBACK pCallback, void* pContext);
// Ends the subscription; no callback runs after it returns.
int OVF_UnSetCallBackAlarmInfo(int nHandle);

// PTZ calls take the device information block OVF_GetDevInfo filled.
int OVF_PTZ_ContinuousMove(const void* pDevInfo, int nDirection, float fPanSpeed, float fTiltSpeed, const char* szUser,
                           const char* szPassword);
int OVF_PTZ_StopMove(const void* pDevInfo, const char* szUser, const char* szPassword);
int OVF_PTZ_Zoom(const void* pDevInfo, int nDirection, float fSpeed, const char* szUser, const char* szPassword);
int OVF_PTZ_StopZoom(const void* pDevInfo, const char* szUser, const char* szPassword);
// Fills up to *pnCount names of 64 bytes; *pnCount becomes the number filled.
int OVF_PTZ_GetPresets(const void* pDevInfo, const char* szUser, const char* szPassword, char (*pNames)[64],
                       int* pnCount);
int OVF_PTZ_GotoPreset(const void* pDevInfo, const char* szUser, const char* szPassword, const char* szName);
int OVF_PTZ_AddPreset(const void* pDevInfo, const char* szUser, const char* szPassword, const char* szNumber);
int OVF_PTZ_RemovePreset(const void* pDevInfo, const char* szUser, const char* szPassword, const char* szName);

}  // extern "C"

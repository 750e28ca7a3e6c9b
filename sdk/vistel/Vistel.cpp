// The OVF_ entry points: argument checks, GBK <-> UTF-8 at the boundary,
// and the hand-over to the device, PTZ, event and discovery classes.
#include "Vistel.h"

#include <cstring>
#include <mutex>
#include <string>

#include "OnvifDevice.h"
#include "OnvifEvents.h"
#include "OnvifPtz.h"
#include "VistelErrors.h"
#include "VistelOptions.h"
#include "WsDiscovery.h"
#include "sys/NetScope.h"
#include "sys/TextCodec.h"

using namespace vistel;

namespace {

// Held across Start and Stop so that two callers cannot interleave them.
std::mutex g_searchMutex;
// Built at the first call; the language makes that first construction happen once even when
// threads race for it.
CWsDiscovery& Search() {
  static CWsDiscovery search;
  return search;
}

// Reads a fixed array that may be full to its last byte with no terminator; N comes from the
// array's type.
template <size_t N>
std::string Field(const char (&f)[N]) {
  return std::string(f, strnlen(f, N));
}

// A caller's text, bounded so a missing terminator cannot run away.
std::string Arg(const char* text, size_t max = 1024) {
  // Null becomes an empty string, and text beyond max bytes is cut off.
  return text ? std::string(text, strnlen(text, max)) : std::string();
}

// The password passes through two plain strings on its way to UTF-8; both are wiped once the
// SecretString has been built from them.
Credentials Cred(const char* user, const char* password) {
  std::string given = Arg(password), utf8 = kavo::GbkToUtf8(given);
  Credentials c{kavo::GbkToUtf8(Arg(user)), kavo::SecretString(utf8)};
  kavo::WipeString(given);
  kavo::WipeString(utf8);
  return c;
}

// Only the parser's verdict matters; the parsed parts are thrown away. The null test must come
// first, because Arg would turn null into an empty text.
bool ValidUrl(const char* url) {
  HttpUrl u;
  return url && ParseHttpUrl(Arg(url), u);
}

// The cast checks nothing: p must point to a complete block as OVF_GetDevInfo fills it.
const OnvifDevInfoBlock* Block(const void* p) { return static_cast<const OnvifDevInfoBlock*>(p); }

}  // namespace

extern "C" {

void OVF_StartSearch(void) {
  std::lock_guard<std::mutex> lock(g_searchMutex);
  Search().Start();
}

void OVF_StopSearch(void) {
  std::lock_guard<std::mutex> lock(g_searchMutex);
  Search().Stop();
}

int OVF_GetSearchCount(void) { return Search().Count(); }

int OVF_GetSearchInfo(char* szUrl, int nIndex) {
  // szUrl must have room for 256 bytes; an index without a result leaves it untouched.
  if (!szUrl) return kOvfBadArgs;
  std::string url;
  if (!Search().Get(nIndex, url)) return kOvfBadArgs;
  kavo::CopyText(szUrl, 256, url);
  return kOvfOk;
}

// Without a port the address is probed first, and the standard path is tried if that brings no
// usable answer. With a port, r starts as kOvfConnect, which skips the probe and leads straight to
// the standard path.
int OVF_GetAddrByIP(const char* szIP, char* szUrl) {
  std::string ip, url;
  int port = 0;
  if (!szIP || !szUrl || !SplitIpv4Port(Arg(szIP, 64), ip, port)) return kOvfBadArgs;
  if (!kavo::NetScopeAllows(ip)) return kOvfBadArgs;  // nothing is sent outside the scope
  Options o = GetOptions();
  // A typed port is the one of the device service: nothing to discover.
  int r = port ? kOvfConnect : ProbeAddress(ip, o.discoveryPort, o.probeWaitMs, url);
  // These two results are final; other failures go on to the standard address.
  if (r == kOvfBadArgs || r == kOvfCancelled) return r;
  // An address of 255 characters still fits szUrl with its terminator. A longer one is replaced by
  // the standard address rather than cut.
  if (r != kOvfOk || url.size() >= 256) {
    // The standard address (at the typed port, else 80), which must at least
    // tell its time without credentials.
    url = "http://" + ip + (port ? ":" + std::to_string(port) : std::string()) + "/onvif/device_service";
    // Empty credentials make this an anonymous query. With port 8080 typed, the address tried ends
    // in ":8080/onvif/device_service".
    COnvifDevice device(url, {}, o.http);
    if (device.SyncClock() != kOvfOk || !device.clockKnown()) return kOvfConnect;
  }
  kavo::CopyText(szUrl, 256, url);
  return kOvfOk;
}

int OVF_GetCapabilities(const char* szUrl, const char* szUser, const char* szPassword, void* pCaps) {
  if (!ValidUrl(szUrl) || !pCaps) return kOvfBadArgs;
  OnvifCapabilitiesBlock caps{};
  int r = COnvifDevice(Arg(szUrl), Cred(szUser, szPassword), GetOptions().http).GetCapabilities(caps);
  // Copied whatever the result, so a failed query also overwrites the caller's block, unlike in
  // OVF_GetDevInfo. The caller must provide the full size of OnvifCapabilitiesBlock.
  std::memcpy(pCaps, &caps, sizeof caps);
  return r;
}

int OVF_GetDevInfo(const char* szUrl, const char* szUser, const char* szPassword, void* pInfo) {
  if (!ValidUrl(szUrl) || !pInfo) return kOvfBadArgs;
  OnvifDevInfoBlock info{};
  int r = COnvifDevice(Arg(szUrl), Cred(szUser, szPassword), GetOptions().http).GetDevInfo(info);
  // A failed query leaves the caller's block as it was: it may hold the
  // profiles of an earlier success.
  if (r == kOvfOk) std::memcpy(pInfo, &info, sizeof info);
  return r;
}

int OVF_SetNetworkInterface(const char* szUrl, const char* szUser, const char* szPassword,
                            const OVF_NET_SETTINGS* pSettings, char* szError, int nErrorSize) {
  // Emptied before the argument checks, so szError never shows an old message; after kOvfBadArgs
  // from the next line it stays empty.
  if (szError && nErrorSize > 0) szError[0] = '\0';
  if (!ValidUrl(szUrl) || !pSettings) return kOvfBadArgs;
  NetworkSettings s{Field(pSettings->szIPAddr), Field(pSettings->szNetMask), Field(pSettings->szGateway),
                    Field(pSettings->szDNS)};
  std::string error;
  int r = COnvifDevice(Arg(szUrl), Cred(szUser, szPassword), GetOptions().http).SetNetwork(s, error);
  // The message arrives as UTF-8 and is converted to GBK, bounded by the caller's buffer size.
  if (r != kOvfOk && szError && nErrorSize > 0)
    kavo::CopyText(szError, static_cast<size_t>(nErrorSize), kavo::Utf8ToGbk(error));
  return r;
}

int OVF_SetCallBackAlarmInfo(const char* szEventUrl, const char* szUser, const char* szPassword,
                             OVF_ALARM_CALLBACK pCallback, void* pContext) {
  // The result is a handle, not a kOvf code, so bad arguments give 0 here instead of a negative
  // number.
  if (!ValidUrl(szEventUrl) || !pCallback) return 0;
  return AddSubscription(Arg(szEventUrl), Cred(szUser, szPassword), pCallback, pContext);
}

// A handle that RemoveSubscription does not accept is reported as a bad argument.
int OVF_UnSetCallBackAlarmInfo(int nHandle) { return RemoveSubscription(nHandle) ? kOvfOk : kOvfBadArgs; }

int OVF_PTZ_ContinuousMove(const void* pDevInfo, int nDirection, float fPanSpeed, float fTiltSpeed, const char* szUser,
                           const char* szPassword) {
  if (!pDevInfo) return kOvfBadArgs;
  // Each PTZ call builds its own COnvifPtz from the block and credentials, so the caller must pass
  // both every time.
  return COnvifPtz(*Block(pDevInfo), Cred(szUser, szPassword), GetOptions().http)
      .ContinuousMove(nDirection, fPanSpeed, fTiltSpeed);
}

int OVF_PTZ_StopMove(const void* pDevInfo, const char* szUser, const char* szPassword) {
  if (!pDevInfo) return kOvfBadArgs;
  // Stops pan and tilt but leaves a running zoom alone; OVF_PTZ_StopZoom does the reverse.
  return COnvifPtz(*Block(pDevInfo), Cred(szUser, szPassword), GetOptions().http).Stop(true, false);
}

int OVF_PTZ_Zoom(const void* pDevInfo, int nDirection, float fSpeed, const char* szUser, const char* szPassword) {
  if (!pDevInfo) return kOvfBadArgs;
  return COnvifPtz(*Block(pDevInfo), Cred(szUser, szPassword), GetOptions().http).Zoom(nDirection, fSpeed);
}

int OVF_PTZ_StopZoom(const void* pDevInfo, const char* szUser, const char* szPassword) {
  if (!pDevInfo) return kOvfBadArgs;
  return COnvifPtz(*Block(pDevInfo), Cred(szUser, szPassword), GetOptions().http).Stop(false, true);
}

int OVF_PTZ_GetPresets(const void* pDevInfo, const char* szUser, const char* szPassword, char (*pNames)[64],
                       int* pnCount) {
  // *pnCount is read as the capacity of pNames before it is written, so it must be set by the
  // caller. A bad argument leaves it unchanged.
  if (!pDevInfo || !pNames || !pnCount || *pnCount < 0) return kOvfBadArgs;
  std::vector<PtzPreset> presets;
  int r = COnvifPtz(*Block(pDevInfo), Cred(szUser, szPassword), GetOptions().http).GetPresets(presets);
  if (r != kOvfOk) {
    *pnCount = 0;
    // The count is already 0 here, so a caller that ignores the result still reads no names.
    return r;
  }
  int n = 0;
  // With room for 8 and 10 presets on the device, the first 8 are copied and *pnCount becomes 8;
  // nothing tells the caller of the other two.
  for (size_t i = 0; i < presets.size() && n < *pnCount; ++i)
    kavo::CopyField(pNames[n++], kavo::Utf8ToGbk(presets[i].name));
  *pnCount = n;
  return kOvfOk;
}

int OVF_PTZ_GotoPreset(const void* pDevInfo, const char* szUser, const char* szPassword, const char* szName) {
  if (!pDevInfo || !szName) return kOvfBadArgs;
  // The limit of 64 counts GBK bytes before conversion and matches the size of the name fields
  // OVF_PTZ_GetPresets fills.
  return COnvifPtz(*Block(pDevInfo), Cred(szUser, szPassword), GetOptions().http)
      .GotoPreset(kavo::GbkToUtf8(Arg(szName, 64)));
}

int OVF_PTZ_AddPreset(const void* pDevInfo, const char* szUser, const char* szPassword, const char* szNumber) {
  if (!pDevInfo || !szNumber) return kOvfBadArgs;
  // szNumber is handed on as text and is not checked to be a number.
  return COnvifPtz(*Block(pDevInfo), Cred(szUser, szPassword), GetOptions().http)
      .AddPreset(kavo::GbkToUtf8(Arg(szNumber, 64)));
}

int OVF_PTZ_RemovePreset(const void* pDevInfo, const char* szUser, const char* szPassword, const char* szName) {
  if (!pDevInfo || !szName) return kOvfBadArgs;
  // The name is converted from GBK first, since names come from the device as UTF-8.
  return COnvifPtz(*Block(pDevInfo), Cred(szUser, szPassword), GetOptions().http)
      .RemovePreset(kavo::GbkToUtf8(Arg(szName, 64)));
}

}  // extern "C"

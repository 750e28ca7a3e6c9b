#pragma once
// Fixed binary blocks exchanged with the device components (LAN search,
// ONVIF library, device control, relay SDK). Their layouts are wire formats:
// every offset the program reads is asserted here.
#include <cstddef>
#include <cstdint>
#include <type_traits>

// One device found by the LAN device search.
struct _FINDRA_DEV_INFO {
  char szSerial[32];     // 0
  char szModel[128];     // 32: decides the device type; "ONVIF_DEV" for ONVIF results
  int32_t nOnvif;        // 160: 1 for ONVIF results
  char szLoginName[40];  // 164
  char szLoginPsw[72];   // 204
  char szStatus[256];    // 276
  char reserved1[2032];  // 532
  int32_t nAuth;         // 2564
  int32_t nVideoPort;    // 2568
  int32_t reserved2;     // 2572
  int32_t nSecondPort;   // 2576: PTZ port of cameras, configuration port of NVRs
  int32_t nWebPort;      // 2580
  char szMac[256];       // 2584
  int32_t nDhcp;         // 2840
  char szIP[256];        // 2844
  char szNetMask[256];   // 3100
  char szGateway[256];   // 3356
  char szDNS1[256];      // 3612
  char szDNS2[256];      // 3868
};
static_assert(sizeof(_FINDRA_DEV_INFO) == 4124);
static_assert(offsetof(_FINDRA_DEV_INFO, szModel) == 32);
static_assert(offsetof(_FINDRA_DEV_INFO, nOnvif) == 160);
static_assert(offsetof(_FINDRA_DEV_INFO, szLoginName) == 164);
static_assert(offsetof(_FINDRA_DEV_INFO, szLoginPsw) == 204);
static_assert(offsetof(_FINDRA_DEV_INFO, szStatus) == 276);
static_assert(offsetof(_FINDRA_DEV_INFO, nAuth) == 2564);
static_assert(offsetof(_FINDRA_DEV_INFO, nVideoPort) == 2568);
static_assert(offsetof(_FINDRA_DEV_INFO, nSecondPort) == 2576);
static_assert(offsetof(_FINDRA_DEV_INFO, nWebPort) == 2580);
static_assert(offsetof(_FINDRA_DEV_INFO, szMac) == 2584);
static_assert(offsetof(_FINDRA_DEV_INFO, nDhcp) == 2840);
static_assert(offsetof(_FINDRA_DEV_INFO, szIP) == 2844);
static_assert(offsetof(_FINDRA_DEV_INFO, szNetMask) == 3100);
static_assert(offsetof(_FINDRA_DEV_INFO, szGateway) == 3356);
static_assert(offsetof(_FINDRA_DEV_INFO, szDNS1) == 3612);
static_assert(offsetof(_FINDRA_DEV_INFO, szDNS2) == 3868);

// One result row of the device page's LAN and ONVIF search.
struct _SEARCH_DEV_INFO {
  _FINDRA_DEV_INFO DevBlock;
  int32_t nIndex;
  int32_t bOnvif;
  char szXAddr[256];
};
static_assert(sizeof(_SEARCH_DEV_INFO) == 4388);

// One media profile inside the ONVIF device information block.
struct OnvifProfileEntry {
  char szUri[260];   // 0: RTSP stream URI
  int32_t nWidth;    // 260
  int32_t nHeight;   // 264
  char szToken[64];  // 268: the profile's token on the device
};
static_assert(sizeof(OnvifProfileEntry) == 332);
static_assert(offsetof(OnvifProfileEntry, nWidth) == 260);
static_assert(offsetof(OnvifProfileEntry, nHeight) == 264);

constexpr int kOnvifMaxProfiles = 4;

// Authentication the device accepted last: the PTZ calls, which get only the
// block, start with it.
enum OnvifAuthMode : int32_t { kOnvifAuthWsse = 0, kOnvifAuthHttpDigest = 1 };

// The service addresses and flags that OVF_GetCapabilities fills (1556
// bytes). The device information block begins with the same fields, so the
// PTZ calls find the profile token and the PTZ address at its start.
#define KAVO_ONVIF_CAPABILITY_FIELDS                                         \
  char szProfileToken[260];     /* 0: main (PTZ) profile token */            \
  char szPtzServiceUrl[260];    /* 260 */                                    \
  char szEventServiceUrl[260];  /* 520 */                                    \
  int32_t nSupportEvents;       /* 780: non-zero when events are offered */  \
  char szMediaServiceUrl[260];  /* 784 */                                    \
  char szDeviceServiceUrl[260]; /* 1044: the address the client used */      \
  int32_t nSupportPtz;          /* 1304 */                                   \
  int32_t nClockOffset;         /* 1308: device clock minus ours, seconds */ \
  int32_t nAuthMode;            /* 1312: OnvifAuthMode */                    \
  char reservedCaps[240];       /* 1316 */

struct OnvifCapabilitiesBlock {
  KAVO_ONVIF_CAPABILITY_FIELDS
};
static_assert(sizeof(OnvifCapabilitiesBlock) == 1556);

// Device information block filled by OVF_GetDevInfo (kept whole in DevInfo).
struct OnvifDevInfoBlock {
  KAVO_ONVIF_CAPABILITY_FIELDS
  int32_t nProfileCount;                          // 1556: never above kOnvifMaxProfiles
  char reserved2[64];                             // 1560
  OnvifProfileEntry profiles[kOnvifMaxProfiles];  // 1624
  char szManufacturer[64];                        // 2952
  char szModel[64];                               // 3016
  char szFirmwareVersion[64];                     // 3080
  char szSerialNumber[64];                        // 3144
  char reserved3[12];                             // 3208
};
#undef KAVO_ONVIF_CAPABILITY_FIELDS
static_assert(sizeof(OnvifDevInfoBlock) == 3220);
static_assert(offsetof(OnvifDevInfoBlock, szProfileToken) == 0);
static_assert(offsetof(OnvifDevInfoBlock, szPtzServiceUrl) == 260);
static_assert(offsetof(OnvifDevInfoBlock, szEventServiceUrl) == 520);
static_assert(offsetof(OnvifDevInfoBlock, nSupportEvents) == 780);
static_assert(offsetof(OnvifDevInfoBlock, szMediaServiceUrl) == 784);
static_assert(offsetof(OnvifDevInfoBlock, szDeviceServiceUrl) == 1044);
static_assert(offsetof(OnvifDevInfoBlock, nClockOffset) == 1308);
static_assert(offsetof(OnvifDevInfoBlock, nProfileCount) == 1556);
static_assert(offsetof(OnvifDevInfoBlock, profiles) == 1624);
static_assert(offsetof(OnvifDevInfoBlock, szManufacturer) == 2952);
static_assert(offsetof(OnvifDevInfoBlock, szSerialNumber) == 3144);
static_assert(offsetof(OnvifDevInfoBlock, nAuthMode) == offsetof(OnvifCapabilitiesBlock, nAuthMode));

constexpr size_t kOnvifDevInfoSize = 3220;
constexpr size_t kOnvifCapabilitiesSize = 1556;
static_assert(sizeof(OnvifCapabilitiesBlock) == kOnvifCapabilitiesSize);

// One stream of an ONVIF profile, as GetOnvifProfile returns it.
struct OnvifStreamInfo {
  char URI[260];
  int32_t width;
  int32_t height;
};
static_assert(sizeof(OnvifStreamInfo) == 268);

// One device alarm, 176 bytes, little-endian; the same block travels between
// the device components, the program and the relay SDK.
struct _DEV_ALARM_INFO {
  int32_t nChannelFlag;  // 1 when nChannel applies
  int32_t nChannel;      // from 0
  int32_t nYear;
  int32_t nMonth;
  int32_t nDay;
  int32_t nDayOfWeek;  // 0 Sunday; not read
  int32_t nHour;
  int32_t nMinute;
  int32_t nSecond;
  int32_t nAlarmType;
  int32_t nState;     // 1 raised, 0 cleared
  int32_t nReserved;  // ONVIF alarms carry 1
  char szText[128];
};
static_assert(sizeof(_DEV_ALARM_INFO) == 176);
static_assert(offsetof(_DEV_ALARM_INFO, nAlarmType) == 36);
static_assert(offsetof(_DEV_ALARM_INFO, szText) == 48);

// Which device an alarm belongs to. The keys are as long as the device
// record's own fields (DevId, IPAddr), so a long id is matched in full and
// never cut into another device's id. The block stays in the process.
struct _DEV_ALARM_SRC {
  enum Kind : int32_t { byMirtelId = 0, byDevId = 1, byOnvifAddress = 2 };
  int32_t nKind;
  int32_t nMirtelId;
  char szDevId[256];
  char szIPAddr[256];
};
static_assert(sizeof(_DEV_ALARM_SRC) == 520);

// The payload of WM_DEV_ALARM: the key and the block travel together so the
// message owns one allocation.
struct DevAlarmMessage {
  _DEV_ALARM_SRC src;
  _DEV_ALARM_INFO info;
  uint32_t nCount;  // alarms of the device and code it stands for; 0 or 1: one
};

static_assert(std::is_trivially_copyable_v<_FINDRA_DEV_INFO>);
static_assert(std::is_trivially_copyable_v<OnvifDevInfoBlock>);
static_assert(std::is_trivially_copyable_v<OnvifCapabilitiesBlock>);
static_assert(std::is_trivially_copyable_v<_DEV_ALARM_INFO>);

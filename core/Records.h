#pragma once
// The plain records of the data model. Every record is a fixed-size,
// trivially copyable structure (except RecSchemeInfo, which owns two lists):
// creators zero-fill them and copy them whole. Text fields hold GBK bytes,
// at most N-1 characters and zero-terminated.
#include <cstdint>
#include <cstring>
#include <list>
#include <string>
#include <type_traits>

#include "core/DeviceBlocks.h"
#include "core/OleDate.h"
#include "core/SecretMemory.h"

class CRtspEvents;
class CMirtelEvents;
class IMirtelCtrl;

// Linkage of one alarm type of a device.
struct AlarmLinkInfo {
  int32_t AlarmType;
  int32_t OnOff;
  int32_t CauseType;  // 0 none, 1 blink, 2 sound, 3 both
  int32_t AlarmTime;  // seconds
  char VoiceFilePath[1024];
};
static_assert(sizeof(AlarmLinkInfo) == 1040);

constexpr int kAlarmLinkCount = 9;

// Device types.
enum : int32_t { DEV_TYPE_DVS = 0, DEV_TYPE_IPC = 1, DEV_TYPE_DECODER = 2, DEV_TYPE_VSS = 3, DEV_TYPE_NVR = 4 };
// Connect modes (VisitMod).
enum : int32_t { VISIT_RTSP = 0, VISIT_VEK = 1, VISIT_STREAM_NAME = 2, VISIT_P2P = 3 };

// One device, or one channel of an NVR (CurNVRChannel above 0, same DevId).
struct DevInfo {
  DevInfo() {}  // constructs only the date member; creators zero-fill the rest

  int32_t IsRecording;
  int32_t IsWatching;
  int32_t AlarmFlag;
  char DevSN[32];
  char DevId[256];
  char DevName[256];
  char GroupName[256];
  char MACAddr[256];
  char IPAddr[256];
  char NetMask[256];
  char GateWay[256];
  char DNS1[256];
  char DNS2[256];
  char Resolution[20];
  char CurResolution[20];
  char DefRes[20];
  char ProtocolType[20];
  char LoginName[40];
  char LoginPsw[40];
  char Status[8];
  char RecSavePath[2048];
  char RecSchemeName[260];
  char DevDomainName[256];
  char p2pSvrList[1024];
  char p2pSvr[512];
  int32_t AlarmBlinkCount;
  int32_t AlarmBlinkState;
  int32_t VisitMod;
  int32_t RecTimeDuration;
  int32_t DevType;
  int32_t EnableDHCP;
  int32_t VideoPort;
  int32_t Auth;
  int32_t RtpOverRtsp;
  int32_t PtzPort;
  int32_t CfgPort;
  int32_t PtzAddr;
  int32_t WebPort;
  int32_t Online;  // 1 online, 0 offline, -1 a state query failed
  int32_t CurRecStreamType;
  int32_t CurStreamType;
  int32_t CurRecAudio;
  int32_t CurStoragePath;
  int32_t MotionAlarmCode;
  int32_t IOAlarmCode;
  int32_t AudioTalkState;
  int32_t NVRChannels;
  int32_t CurNVRChannel;
  int32_t nPltDev;
  int32_t VekNvr;
  int32_t UseP2P;
  int32_t MirtelId;
  int32_t StreamId1;
  int32_t StreamId2;
  int32_t SearchIndex;
  int32_t LoginStreamId;
  _FINDRA_DEV_INFO SearchInfo;
  int32_t HaldenNvr;
  int32_t OnvifDev;
  int32_t OnvifAlarmHandle;
  char OnvifSerAddr[256];
  int32_t OnvifInfoTries;
  char OnvifDevInfo[kOnvifDevInfoSize];
  char NvrChannelState[128];
  OleDate AlarmRecStartTime;
  // Non-owning: the stream sessions live in their owner registry, the
  // device control is process-wide. Copies of the record never own them.
  CRtspEvents* pRtspEvent1;
  IMirtelCtrl* pMirtelCtrl;
  CMirtelEvents* pMirtelEvents;
  CRtspEvents* pRtspEvent2;
  AlarmLinkInfo AlarmLink[kAlarmLinkCount];
};
static_assert(std::is_trivially_copyable_v<DevInfo>);
static_assert(offsetof(DevInfo, OnvifDevInfo) % 4 == 0, "the ONVIF block is read as int fields");
// Device records hold the login passwords: lists of them live in memory that
// core dumps leave out and that is wiped when freed.
using DevInfoList = std::list<DevInfo, kavo::SecretAllocator<DevInfo>>;

// Returns a zero-filled record, as every creator of a DevInfo starts.
DevInfo MakeZeroDevInfo();

// The listed record is the device that a copy of a record (a strategy's
// member, a window's device, a relay request) stands for. Devices may share
// a name, so a copy that has an id is matched by its id, with its name,
// which tells the streams and channels of one device apart; where either
// has no id, by the name alone.
inline bool IsSameDevice(const DevInfo& listed, const char* devName, const char* devId) {
  if (!devName || std::strncmp(listed.DevName, devName, sizeof listed.DevName) != 0) return false;
  return !devId || !devId[0] || !listed.DevId[0] || std::strncmp(listed.DevId, devId, sizeof listed.DevId) == 0;
}
inline bool IsSameDevice(const DevInfo& listed, const DevInfo& copy) {
  return IsSameDevice(listed, copy.DevName, copy.DevId);
}

// A camera without a device-control port (a plain RTSP camera): nothing but
// its stream tells whether it is there, so its stream is opened on request
// whatever its state, and the stream's status sets it on- and offline.
inline bool ReachableByStreamOnly(const DevInfo& dev) {
  return dev.PtzPort == 0 && dev.VisitMod == VISIT_RTSP && dev.nPltDev == 0 && dev.OnvifDev != 1 &&
         (dev.DevType == DEV_TYPE_IPC || dev.DevType == DEV_TYPE_DVS);
}

// A camera or video server whose device control logs in (its port, the
// maker's protocol, no cloud platform): the control's login and its loss say
// whether it is online; its streams may fail (a dead video port) while it
// answers.
inline bool OnlineByDeviceControl(const DevInfo& dev) {
  return dev.PtzPort != 0 && dev.OnvifDev != 1 && dev.nPltDev == 0 && dev.VisitMod != VISIT_P2P &&
         (dev.DevType == DEV_TYPE_IPC || dev.DevType == DEV_TYPE_DVS);
}

struct DevGroupInfo {
  char GroupName[256];
  int32_t nType;  // 1 marks the default group
};

struct LoginInfo {
  char UserName[256];
  char Password[100];  // 32 upper-case MD5 hex digits
  char SvrIp[64];
  char SvrPort[10];
  char SavePath[1024];
  int32_t SaveFlg;
  int32_t LoginSvrFlg;
  int32_t LastUsingFlg;
};

constexpr int kMaxLoginHistory = 5;

struct UserInfo {
  char UserName[256];
  char Password[100];
  char RoleName[256];
  char GroupName[260];
  char Desc[512];
};

struct UserGroupInfo {
  char GroupName[256];
  char RoleName[256];
  char Desc[512];
};

struct RoleInfo {
  char RoleName[256];
  char Desc[512];
  int32_t SurPTZ;       // live preview page
  int32_t Alarm;        // alarm search page
  int32_t Record;       // record search, recording buttons and record configuration
  int32_t PTZ;          // PTZ panel
  int32_t UserManager;  // configuration page
  int32_t HighLeve;     // kept, read by nothing
  int32_t TVWall;       // TV wall and electronic map; never stored in the file
};

// One time slot of a recording strategy.
struct RecTime {
  RecTime() {}  // constructs only the dates; the loader zero-fills
  int32_t TimeDuration;
  int32_t DayOfWeek;  // 1..7 with Sunday 1; 8 every day
  OleDate StartTime;  // only the time of day is used
  OleDate EndTime;
};
static_assert(std::is_trivially_copyable_v<RecTime>);

// One recording strategy; lives on the heap, owned by g_lstRecSchemeInfo.
struct RecSchemeInfo {
  RecSchemeInfo();
  ~RecSchemeInfo();
  RecSchemeInfo(const RecSchemeInfo&) = default;
  RecSchemeInfo& operator=(const RecSchemeInfo&) = default;

  char SchemeName[260];
  char StoragePath1[1024];
  char StoragePath2[1024];
  char StoragePath3[1024];
  int32_t SaveDate;
  int32_t StorageScheme;  // 1: the cleaner deletes the oldest days when space runs low
  int32_t OnOff;
  int32_t PreRecTime;
  int32_t RecFileTime;
  int32_t RecAudio;
  int32_t RecStreamType;
  int32_t StartType;  // 0 schedule, 1 motion alarm, 2 input alarm
  int32_t DetRecTime;
  int32_t ReccordType;  // 1 MP4, anything else AVI
  DevInfoList lstDevInfo;
  std::list<RecTime> lstRecTime;
  // Members of the file whose device is not in the device list now (the
  // list could not be read, or a cloud login brought other devices): they
  // are written back as they were, so such a run loses none of them.
  struct StoredMember {
    std::string name;
    std::string devId;  // empty when the file gave none
    bool hasDevId = false;
  };
  std::list<StoredMember> lstUnresolved;
};

// One video window open when the current user left.
struct RecoverInfo {
  char DevId[256];
  char DevName[256];
  int32_t WndNo;
  int32_t MonitorNum;
  int32_t DispMode;
};
static_assert(std::is_trivially_copyable_v<RecoverInfo>);

// One relay (video switch) server logged into or waiting for a login.
struct _VSS_DEV_INFO;
struct _VSS_NODE_INFO {
  intptr_t lLoginHandle;
  char DevName[256];
  char IPAddr[256];
  int32_t nPort;
  char LoginName[260];
  char Password[260];                  // MD5 digest
  std::list<_VSS_DEV_INFO>* pDevList;  // null until the list arrives
  // A record made with new (one posted between threads) lives in secret
  // memory, like the lists.
  static void* operator new(size_t size) { return kavo::SecretAlloc(size); }
  static void operator delete(void* block, size_t size) noexcept { kavo::SecretFree(block, size); }
};
static_assert(std::is_trivially_copyable_v<_VSS_NODE_INFO>);
// Relay server records hold their passwords, like the device records.
using VssNodeList = std::list<_VSS_NODE_INFO, kavo::SecretAllocator<_VSS_NODE_INFO>>;

#include "app/CloudLogin.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/RecInfoFile.h"
#include "core/Settings.h"
#include "platform/CloudAccount.h"
#include "platform/CloudReply.h"
#include "platform/CloudSettings.h"
#include "sys/TextCodec.h"

namespace {
int DevTypeOf(int platformType) {
  switch (platformType) {
    case 100: return DEV_TYPE_IPC;
    case 200:
    case 201:
    case 400: return DEV_TYPE_NVR;
    default: return DEV_TYPE_DVS;  // 300 and anything unknown
  }
}

bool SerialTaken(const std::list<DevInfo>& devices, const std::string& sn) {
  if (sn.empty()) return false;  // devices without a serial are all kept
  for (const DevInfo& d : devices)
    if (sn == d.DevSN) return true;
  return false;
}

int ClampedChannels(const CloudDevItem& item) {
  if (item.channelCount >= 0 && item.channelCount <= kMaxCloudNvrChannels) return item.channelCount;
  WriteLog(3, "CloudLogin: device %s reports %d channels, kept %d", item.devId.c_str(), item.channelCount,
           item.channelCount < 0 ? 0 : kMaxCloudNvrChannels);
  return item.channelCount < 0 ? 0 : kMaxCloudNvrChannels;
}

// Address and ports: a device behind the client's own public address is
// reached at the local address it registered with.
void SetAddress(const CloudDevItem& item, DevInfo& dev) {
  bool local = !item.replyIp.empty() && item.devIp == item.replyIp && item.regInfo.present;
  kavo::CopyField(dev.IPAddr, local && !item.regInfo.ip.empty() ? item.regInfo.ip : item.devIp);
  dev.WebPort = local ? item.regInfo.web : item.webPort;
  dev.PtzPort = local ? item.regInfo.ptz : item.ptzPort;
  dev.VideoPort = local ? item.regInfo.video : item.videoPort;
  if (dev.DevType == DEV_TYPE_NVR) {
    dev.CfgPort = dev.PtzPort;
    dev.PtzPort = dev.VideoPort;
    dev.VideoPort = dev.VideoPort - 1;
  }
}

DevInfo MakeDevice(const CloudDevItem& item, const std::string& vendorNumber, const std::string& domain) {
  DevInfo dev = MakeZeroDevInfo();
  kavo::CopyField(dev.DevId, item.devId);
  kavo::CopyField(dev.DevSN, item.devSn);
  kavo::CopyField(dev.DevName, item.devName.empty() ? item.devId : kavo::Utf8ToGbk(item.devName));
  dev.DevType = DevTypeOf(item.devType);
  dev.HaldenNvr = item.devType == 201 ? 1 : 0;
  SetAddress(item, dev);
  dev.Online = item.online > 0 ? 1 : 0;
  kavo::CopyField(dev.LoginName, item.loginUser);
  kavo::CopyField(dev.LoginPsw, vendorNumber.empty() ? item.loginPass : GetMd5String(item.loginPass));
  dev.NVRChannels = ClampedChannels(item);
  dev.nPltDev = 1;
  dev.UseP2P = 1;
  dev.VisitMod = VISIT_P2P;
  dev.RtpOverRtsp = dev.DevType == DEV_TYPE_NVR ? 2 : 1;
  kavo::CopyField(dev.Resolution, "cif");
  kavo::CopyField(dev.DefRes, "cif");
  kavo::CopyField(dev.GroupName, "Default");
  kavo::CopyField(dev.p2pSvr, item.p2pServer);
  kavo::CopyField(dev.p2pSvrList, item.relayList);
  kavo::CopyField(dev.DevDomainName, item.devId + "." + domain);
  return dev;
}

// One record per channel; an offline recorder has all its channels offline.
void AppendChannels(const DevInfo& nvr, std::string state, std::list<DevInfo>& out) {
  if (state.size() > kMaxCloudChannelState) state.resize(kMaxCloudChannelState);
  if (!nvr.Online) state.clear();
  for (int i = 1; i <= nvr.NVRChannels; ++i) {
    DevInfo ch = nvr;
    char name[32];
    std::snprintf(name, sizeof name, "Channel-%d", i);
    kavo::CopyField(ch.DevName, name);
    ch.CurNVRChannel = i;
    const char c = static_cast<size_t>(i) <= state.size() ? state[i - 1] : '0';
    ch.Online = c >= '0' && c <= '9' ? c - '0' : 0;
    out.push_back(ch);
  }
}

// Swaps the new device list in and reads the strategies again against it.
void ReplaceDevicesAndStrategies(std::list<DevInfo>& devices) {
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  g_lstDevInfo.swap(devices);
  for (RecSchemeInfo* scheme : g_lstRecSchemeInfo) delete scheme;
  g_lstRecSchemeInfo.clear();
  LoadRecInfo();
}

void GrantAllRights() {
  for (int* right : {&g_nRightSurPTZ, &g_nRightAlarm, &g_nRightRecord, &g_nRightPTZ, &g_nRightUserManager,
                     &g_nRightHighLeve, &g_nRightTVWall})
    *right = 1;
}
}  // namespace

CloudLoginReply ParseCloudLoginReply(const std::string& text, const std::string& vendorNumber,
                                     const std::string& domain) {
  const CloudReply reply = ParseCloudReply(text);
  CloudLoginReply out;
  out.hasRoot = reply.hasRoot;
  out.err = reply.err;
  if (!reply.hasRoot || reply.err != 0) return out;
  for (const CloudDevItem& item : reply.devices) {
    if (item.devIp.empty() || SerialTaken(out.devices, item.devSn)) continue;
    out.devices.push_back(MakeDevice(item, vendorNumber, domain));
    const DevInfo nvr = out.devices.back();
    if (nvr.DevType == DEV_TYPE_NVR) AppendChannels(nvr, item.channelState, out.devices);
  }
  return out;
}

std::string CloudPasswordDigest(const std::string& password) {
  return password.size() == 32 ? password : GetMd5String(password);
}

CloudLoginOutcome RunCloudLogin(const std::string& account, const std::string& password,
                                const std::string& address) {
  CloudLoginOutcome outcome;
  if (address.empty()) {
    outcome.kind = CloudLoginOutcome::NoAddress;
    return outcome;
  }
  kavo::CopyField(g_szLoginSvrAddr, address);
  outcome.digest = CloudPasswordDigest(password);
  kavo::CopyField(g_szCloudUser, account);
  kavo::CopyField(g_szCloudPassword, outcome.digest);

  // One byte more than the exchange may fill, so the reply is always terminated.
  std::vector<char> reply(kCloudReplyMax + 1, '\0');
  unsigned length = kCloudReplyMax;
  outcome.code = CloudLogin(g_szLoginSvrAddr, GetCloudSettings().port, g_szCloudUser, g_szCloudPassword,
                            reply.data(), &length);
  if (outcome.code != CLOUD_OK) return outcome;
  CloudPostPhonePv();

  CloudLoginReply parsed = ParseCloudLoginReply(std::string(reply.data(), length), g_szVendorNumber,
                                                CloudDeviceDomain());
  if (!parsed.hasRoot) {
    WriteLog(3, "CloudLogin: the platform's reply is not XML (%u bytes)", length);
    return outcome;
  }
  if (parsed.err != 0) {
    WriteLog(6, "CloudLogin: the platform refused the login, err=%d", parsed.err);
    outcome.kind = CloudLoginOutcome::Refused;
    outcome.code = parsed.err;
    return outcome;
  }
  ReplaceDevicesAndStrategies(parsed.devices);
  kavo::CopyField(g_szCurUserName, account);
  kavo::CopyField(g_szCurUserPwd, outcome.digest);
  GrantAllRights();
  outcome.kind = CloudLoginOutcome::Accepted;
  WriteLog(6, "CloudLogin: logged in, %zu device records", g_lstDevInfo.size());
  return outcome;
}

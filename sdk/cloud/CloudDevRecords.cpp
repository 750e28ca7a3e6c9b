/*
 * Turns one parsed CloudDevItem into a DevInfo and expands a recorder into one record per channel.
 * CloudDevRecord starts from a zeroed record and settles the type before the address, because
 * SetAddress arranges an NVR's ports differently. The channel count it bounds is the one
 * AppendCloudChannels later loops over.
 */
#include "sdk/cloud/CloudDevRecords.h"

#include <cstdio>

#include "core/Log.h"
#include "sys/TextCodec.h"

namespace {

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
  // The registered ports are used even when the registered address is empty; then devIp stays as
  // the address.
  kavo::CopyField(dev.IPAddr, local && !item.regInfo.ip.empty() ? item.regInfo.ip : item.devIp);
  dev.WebPort = local ? item.regInfo.web : item.webPort;
  dev.PtzPort = local ? item.regInfo.ptz : item.ptzPort;
  dev.VideoPort = local ? item.regInfo.video : item.videoPort;
  // The order matters, as each line reads a port the next one replaces: ptz 8000 and video 9000
  // become CfgPort 8000, PtzPort 9000, VideoPort 8999.
  if (dev.DevType == DEV_TYPE_NVR) {
    dev.CfgPort = dev.PtzPort;
    dev.PtzPort = dev.VideoPort;
    dev.VideoPort = dev.VideoPort - 1;
  }
}

}  // namespace

int CloudDevType(int platformType) {
  switch (platformType) {
    case 100: return DEV_TYPE_IPC;
    case 200:
    case 201:
    case 400: return DEV_TYPE_NVR;
    default: return DEV_TYPE_DVS;  // 300 and anything unknown
  }
}

DevInfo CloudDevRecord(const CloudDevItem& item) {
  DevInfo dev = MakeZeroDevInfo();
  kavo::CopyField(dev.DevId, item.devId);
  kavo::CopyField(dev.DevSN, item.devSn);
  kavo::CopyField(dev.DevName, item.devName.empty() ? item.devId : kavo::Utf8ToGbk(item.devName));
  dev.DevType = CloudDevType(item.devType);
  // Taken from the platform's number, since CloudDevType maps 200, 201 and 400 alike to NVR.
  dev.HaldenNvr = item.devType == 201 ? 1 : 0;
  SetAddress(item, dev);
  dev.Online = item.online > 0 ? 1 : 0;
  dev.NVRChannels = ClampedChannels(item);
  dev.nPltDev = 1;
  dev.UseP2P = 1;
  dev.VisitMod = VISIT_P2P;
  dev.RtpOverRtsp = dev.DevType == DEV_TYPE_NVR ? 2 : 1;
  kavo::CopyField(dev.Resolution, "cif");
  kavo::CopyField(dev.DefRes, "cif");
  kavo::CopyField(dev.p2pSvr, item.p2pServer);
  kavo::CopyField(dev.p2pSvrList, item.relayList);
  return dev;
}

void AppendCloudChannels(const DevInfo& nvr, std::string state, DevInfoList& out) {
  if (state.size() > kMaxCloudChannelState) state.resize(kMaxCloudChannelState);
  for (int i = 1; i <= nvr.NVRChannels; ++i) {
    // A full copy, so whatever the channels should share, such as login and group, must be set on
    // nvr before the call.
    DevInfo ch = nvr;
    char name[32];
    std::snprintf(name, sizeof name, "Channel-%d", i);
    kavo::CopyField(ch.DevName, name);
    ch.CurNVRChannel = i;
    // Channel numbers start at 1, text positions at 0: with state "101" and four channels the
    // results are 1, 0, 1 and 0, the last for want of a character.
    const char c = static_cast<size_t>(i) <= state.size() ? state[i - 1] : '0';
    ch.Online = c >= '0' && c <= '9' ? c - '0' : 0;
    out.push_back(ch);
  }
}

/*
 * Turns one device item of a cloud reply into a device-list record. The record is built in a local
 * and copied out at the end, so a rejected item leaves the caller's record untouched. The steps
 * build on each other: the public address comes first, the local one may replace it, and the port
 * that results decides between direct and P2P access.
 */
#include "platform/CloudNotify.h"

#include "core/AppUtils.h"
#include "sys/TextCodec.h"

bool NotifiedDevRecord(const CloudDevItem& item, const std::string& vendorNumber, DevInfo& out) {
  if (item.devIp.empty()) return false;
  DevInfo dev = MakeZeroDevInfo();
  kavo::CopyField(dev.DevId, item.devId);
  kavo::CopyField(dev.DevSN, item.devSn);
  // A device without a name is listed under its id.
  kavo::CopyField(dev.DevName, item.devName.empty() ? item.devId : kavo::Utf8ToGbk(item.devName));
  kavo::CopyField(dev.IPAddr, item.devIp);
  kavo::CopyField(dev.LoginName, item.loginUser);
  dev.WebPort = item.webPort;
  dev.PtzPort = item.ptzPort;
  dev.VideoPort = item.videoPort;
  dev.Online = item.online > 0 ? 1 : 0;
  switch (item.devType) {
    case 100: dev.DevType = DEV_TYPE_IPC; break;
    case 200:
    case 400: dev.DevType = DEV_TYPE_NVR; break;
    default: dev.DevType = DEV_TYPE_DVS; break;  // 300, and values this handler does not know
  }
  kavo::CopyField(dev.LoginPsw, vendorNumber.empty() ? item.loginPass : GetMd5String(item.loginPass));
  dev.nPltDev = 1;
  // A device behind the client's own public address is reached locally.
  if (item.devIp == item.replyIp && item.regInfo.present) {
    kavo::CopyField(dev.IPAddr, item.regInfo.ip);
    dev.PtzPort = item.regInfo.ptz;
    dev.WebPort = item.regInfo.web;
    dev.VideoPort = item.regInfo.video;
  }
  // Tested after the local ports were taken over, so a local control port of 0 also selects P2P.
  if (dev.PtzPort == 0) dev.UseP2P = 1;
  if (dev.DevType == DEV_TYPE_NVR) {
    dev.VisitMod = VISIT_VEK;
    dev.RtpOverRtsp = 2;
  } else {
    dev.RtpOverRtsp = 1;
  }
  kavo::CopyField(dev.Resolution, "cif");
  kavo::CopyField(dev.DefRes, "cif");
  kavo::CopyField(dev.GroupName, "Default");
  // Comes last so that P2P replaces the visit mode an NVR was given above.
  if (dev.UseP2P) {
    dev.VisitMod = VISIT_P2P;
    kavo::CopyField(dev.p2pSvr, item.rootP2pServer);
    kavo::CopyField(dev.p2pSvrList, item.relayList);
  }
  out = dev;
  return true;
}

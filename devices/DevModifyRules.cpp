/*
 * Compares the typed form with the stored records and builds the records that replace a changed
 * device. Port texts go through PortValue before they are compared, while names and addresses must
 * match exactly. BuildRebuiltRecords works on a copy, so the live record passed as `base` is not
 * altered.
 */
#include "devices/DevModifyRules.h"

#include <cstring>

#include "core/GlobalLists.h"
#include "devices/DevAddRules.h"
#include "devices/FoundDevRecords.h"
#include "sys/TextCodec.h"

// Name, group and device type are not compared, so a change to those alone still returns true.
bool ModifyFormUnchanged(const DevForm& f, const DevInfo& r) {
  return f.address == r.IPAddr && PortValue(f.videoPort) == r.VideoPort && PortValue(f.ptzPort) == r.PtzPort &&
         PortValue(f.ptzAddr) == r.PtzAddr && f.login == r.LoginName && f.password == r.LoginPsw &&
         f.accessIndex == r.RtpOverRtsp && f.protocolIndex == r.VisitMod &&
         std::strcmp(StreamResolution(f.streamIndex), r.Resolution) == 0;
}

int CheckModifyDuplicates(const DevForm& f, const DevInfo& shown) {
  const int video = PortValue(f.videoPort), ptz = PortValue(f.ptzPort);
  for (const DevInfo& dev : g_lstDevInfo) {
    if (std::strcmp(dev.DevId, shown.DevId) == 0) continue;
    if (f.name == dev.DevName) return 1545;
    if (f.address == dev.IPAddr && dev.VideoPort == video && dev.PtzPort == ptz && dev.DevType != DEV_TYPE_NVR)
      return 1545;
  }
  return 0;
}

int CheckRenameDuplicate(const DevForm& f, const DevInfo& shown) {
  // Records are told apart by name here, not by DevId, so a form that keeps the shown name gives
  // 0.
  for (const DevInfo& dev : g_lstDevInfo)
    if (std::strcmp(dev.DevName, shown.DevName) != 0 && f.name == dev.DevName) return 1545;
  return 0;
}

int RecordTypeIndex(const DevInfo& r) { return r.DevType + r.VekNvr; }

std::vector<DevInfo> BuildRebuiltRecords(const DevInfo& base, const DevForm& f, const char* vendorNumber) {
  DevInfo dev = base;
  ApplyDevForm(dev, f, vendorNumber);
  kavo::CopyField(dev.DevId, f.address);
  dev.NVRChannels = 0;
  dev.CurNVRChannel = 0;
  dev.IsWatching = 0;
  // The old stream objects are stopped; nothing of theirs carries over.
  dev.pRtspEvent1 = dev.pRtspEvent2 = nullptr;
  dev.pMirtelCtrl = nullptr;
  dev.pMirtelEvents = nullptr;
  dev.MirtelId = 0;
  dev.StreamId1 = dev.StreamId2 = 0;
  dev.IsRecording = 0;
  dev.RecTimeDuration = 0;
  dev.RecSchemeName[0] = 0;
  // A video server leaves here, so the resolution, NVR and ONVIF steps below apply to single
  // records only.
  if (dev.DevType == DEV_TYPE_DVS) return VideoServerStreams(dev, f.address);
  kavo::CopyField(dev.Resolution, StreamResolution(f.streamIndex));
  kavo::CopyField(dev.DefRes, StreamResolution(f.streamIndex));
  if (dev.DevType == DEV_TYPE_NVR) {
    // For an NVR the form's second port is the configuration port, and the control port follows
    // the video port: 555 typed as video port gives PtzPort 556.
    dev.PtzPort = dev.VideoPort + 1;
    dev.CfgPort = PortValue(f.ptzPort);
  }
  if (base.OnvifDev == 1) {
    dev.OnvifInfoTries = 0;
    std::memset(dev.OnvifDevInfo, 0, sizeof dev.OnvifDevInfo);
    if (f.address != base.IPAddr) dev.OnvifSerAddr[0] = 0;
  }
  return {dev};
}

/*
 * Brings a new device record into service and reports a removed one to the relay platform.
 * ConnectOptionsFor derives the steps from the record's type, source and connect mode, and
 * ConnectNewRecord carries them out on the record it is given. AppendDevRecord stores a copy, so a
 * record has to be connected first for the listed copy to hold its session pointers.
 */
#include "devices/DevRecordOps.h"

#include <mutex>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "devices/CStreamSessions.h"
#include "devices/DevLogin.h"
#include "devices/DevRecordTeardown.h"
#include "devices/IDevicesHost.h"
#include "live/LiveControls.h"

DevConnectOptions ConnectOptionsFor(const DevInfo& dev) {
  DevConnectOptions o;
  // Type 5 is the second decoder type, the one FoundModelDevType gives for kDecoderM.
  const bool decoder = dev.DevType == DEV_TYPE_DECODER || dev.DevType == 5;
  o.streams = !decoder;
  o.onvifStreams = dev.OnvifDev == 1;
  o.login = dev.OnvifDev != 1 && dev.nPltDev == 0;
  // Takes effect only together with login, since ConnectNewRecord reads it in that branch alone.
  o.nat = !decoder && dev.VisitMod == VISIT_STREAM_NAME;
  o.timeSync = dev.DevType == DEV_TYPE_IPC || dev.DevType == DEV_TYPE_NVR;
  return o;
}

void ConnectNewRecord(DevInfo& dev, const DevConnectOptions& options, const char* logPrefix) {
  dev.pMirtelCtrl = g_pMirtelCtrl;
  dev.pMirtelEvents = g_pMirtelEvents;
  if (options.streams) {
    CStreamSessions::Instance().CreateFor(dev, g_pPulvexCtrl);
    for (CRtspEvents* session : {dev.pRtspEvent1, dev.pRtspEvent2})
      if (session) session->m_bOnvif = options.onvifStreams ? 1 : 0;
  }
  if (options.login) {
    LoginDevice(dev, logPrefix, (options.timeSync ? kLoginTimeSync : 0) | (options.nat ? kLoginAllowNat : 0));
  } else if (logPrefix) {
    WriteLog(6, "%s, DevName=%s, MirtelId=%ld, ip=%s, port=%d, name=%s", logPrefix, dev.DevName,
             static_cast<long>(dev.MirtelId), dev.IPAddr, dev.PtzPort, dev.LoginName);
  }
}

void AppendDevRecord(const DevInfo& dev) {
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  g_lstDevInfo.push_back(dev);
}

void ReportDevRemoved(const DevInfo& dev) {
  IDevicesHost& host = DevicesHost();
  // A video-server stream named "x-Stream3" reports channel 3; other types report channel 0.
  if (dev.DevType == DEV_TYPE_NVR) host.NotifyUpdateDeviceList();
  else host.ReportDeviceState(RelayKey(dev).c_str(), dev.DevType == DEV_TYPE_DVS ? LastDigitOfName(dev.DevName) : 0, 0);
}

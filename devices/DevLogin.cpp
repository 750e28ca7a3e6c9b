#include "devices/DevLogin.h"

#include "core/Log.h"
#include "core/Settings.h"
#include "sdk/mirtel/IMirtelCtrl.h"

long LoginDevice(DevInfo& dev, const char* logPrefix, int flags) {
  IMirtelCtrl* ctrl = dev.pMirtelCtrl;
  if (!ctrl) return 0;
  const bool nat = (flags & kLoginAllowNat) && dev.VisitMod == VISIT_STREAM_NAME;
  if (!nat && dev.PtzPort == 0) {
    // A plain RTSP camera: nothing to log in to, so say once what it lacks
    // instead of a failed connection and an offline report at every start.
    dev.MirtelId = 0;
    WriteLog(6,
             "%s, DevName=%s, ip=%s: no device-control port; its RTSP video plays and records here, but PTZ, talk, "
             "the device's alarms, its own recordings and its state while nothing plays need the device-control port",
             logPrefix ? logPrefix : "LoginDevice()", dev.DevName, dev.IPAddr);
    return 0;
  }
  const long id = nat ? ctrl->AddDeviceNat(dev.IPAddr, static_cast<unsigned short>(dev.PtzPort), dev.LoginName,
                                           dev.LoginPsw)
                      : ctrl->AddDevice(dev.IPAddr, dev.PtzPort, dev.LoginName, dev.LoginPsw);
  dev.MirtelId = static_cast<int32_t>(id);
  if (logPrefix)
    WriteLog(6, "%s, DevName=%s, MirtelId=%ld, ip=%s, port=%d, name=%s", logPrefix, dev.DevName, id, dev.IPAddr,
             dev.PtzPort, dev.LoginName);
  if (flags & kLoginTimeSync) ctrl->SetTimeSync(id, g_nSyncTimeEnable, g_nSyncTimeDiff, g_nSyncTimeInterval);
  return id;
}

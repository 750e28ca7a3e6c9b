#include "devices/DevLogin.h"

#include "core/Log.h"
#include "core/Settings.h"
#include "sdk/mirtel/IMirtelCtrl.h"

long LoginDevice(DevInfo& dev, const char* logPrefix, int flags) {
  IMirtelCtrl* ctrl = dev.pMirtelCtrl;
  if (!ctrl) return 0;
  const long id = (flags & kLoginAllowNat) && dev.VisitMod == VISIT_STREAM_NAME
                      ? ctrl->AddDeviceNat(dev.IPAddr, static_cast<unsigned short>(dev.PtzPort), dev.LoginName,
                                           dev.LoginPsw)
                      : ctrl->AddDevice(dev.IPAddr, dev.PtzPort, dev.LoginName, dev.LoginPsw);
  dev.MirtelId = static_cast<int32_t>(id);
  if (logPrefix)
    WriteLog(6, "%s, DevName=%s, MirtelId=%ld, ip=%s, port=%d, name=%s", logPrefix, dev.DevName, id, dev.IPAddr,
             dev.PtzPort, dev.LoginName);
  if (flags & kLoginTimeSync) ctrl->SetTimeSync(id, g_nSyncTimeEnable, g_nSyncTimeDiff, g_nSyncTimeInterval);
  return id;
}

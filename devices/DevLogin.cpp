/*
 * Logs one device record in on the control object it points to and keeps the returned id in the
 * record. LacksControlPort decides first whether there is a port to log in on; without one,
 * LoginDevice sets MirtelId to 0 and makes no connection. A null control returns before that and
 * leaves MirtelId as it was.
 */
#include "devices/DevLogin.h"

#include <string>

#include "core/Log.h"
#include "core/Settings.h"
#include "sdk/mirtel/IMirtelCtrl.h"

namespace {
void LogNoControlPortOf(const char* logPrefix, const std::string& who) {
  WriteLog(6,
           "%s, %s: no device-control port; its RTSP video plays and records here, but PTZ, talk, the device's "
           "alarms, its own recordings and its state while nothing plays need the device-control port",
           logPrefix ? logPrefix : "LoginDevice()", who.c_str());
}
}  // namespace

void LogNoControlPort(const char* logPrefix, const DevInfo& dev) {
  LogNoControlPortOf(logPrefix, std::string("DevName=") + dev.DevName + ", ip=" + dev.IPAddr);
}

void LogNoControlPort(const char* logPrefix, int devices) {
  LogNoControlPortOf(logPrefix, std::to_string(devices) + " more devices");
}

// PtzPort 0 is accepted only for a VISIT_STREAM_NAME record whose flags hold kLoginAllowNat. The
// same record without that flag counts as lacking the port.
bool LacksControlPort(const DevInfo& dev, int flags) {
  const bool nat = (flags & kLoginAllowNat) && dev.VisitMod == VISIT_STREAM_NAME;
  return !nat && dev.PtzPort == 0;
}

long LoginDevice(DevInfo& dev, const char* logPrefix, int flags) {
  IMirtelCtrl* ctrl = dev.pMirtelCtrl;
  if (!ctrl) return 0;
  const bool nat = (flags & kLoginAllowNat) && dev.VisitMod == VISIT_STREAM_NAME;
  if (LacksControlPort(dev, flags)) {
    // A plain RTSP camera: nothing to log in to, so say once what it lacks
    // instead of a failed connection and an offline report at every start.
    dev.MirtelId = 0;
    if (!(flags & kLoginQuiet)) LogNoControlPort(logPrefix, dev);
    return 0;
  }
  const long id = nat ? ctrl->AddDeviceNat(dev.IPAddr, static_cast<unsigned short>(dev.PtzPort), dev.LoginName,
                                           dev.LoginPsw)
                      : ctrl->AddDevice(dev.IPAddr, dev.PtzPort, dev.LoginName, dev.LoginPsw);
  dev.MirtelId = static_cast<int32_t>(id);
  // A null prefix drops this line only. The line about a missing port is still written, under
  // "LoginDevice()", unless kLoginQuiet is set.
  if (logPrefix)
    WriteLog(6, "%s, DevName=%s, MirtelId=%ld, ip=%s, port=%d, name=%s", logPrefix, dev.DevName, id, dev.IPAddr,
             dev.PtzPort, dev.LoginName);
  if (flags & kLoginTimeSync) ctrl->SetTimeSync(id, g_nSyncTimeEnable, g_nSyncTimeDiff, g_nSyncTimeInterval);
  return id;
}

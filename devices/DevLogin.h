#pragma once
// The device-control login of one record, as the device connections, the
// NVR channel records and the adds make it.
#include "core/Records.h"

enum DevLoginFlags : int {
  kLoginTimeSync = 1,  // then push the time-synchronisation settings
  kLoginAllowNat = 2,  // VisitMod 2 logs in through the serial registry
};

// Logs the record in on its pMirtelCtrl and stores the id in MirtelId; with a
// log prefix writes "<prefix>, DevName=%s, MirtelId=%ld, ip=%s, port=%d,
// name=%s". Returns the id (0 without a control).
long LoginDevice(DevInfo& dev, const char* logPrefix, int flags);

#pragma once
// The device-control login of one record, as the device connections, the
// NVR channel records and the adds make it.
#include <string>

#include "core/Records.h"

enum DevLoginFlags : int {
  kLoginTimeSync = 1,  // then push the time-synchronisation settings
  kLoginAllowNat = 2,  // VisitMod 2 logs in through the serial registry
  kLoginQuiet = 4,     // no line for a record without a device-control port: the caller tells them together
};

// A plain RTSP camera: nothing to log in to.
bool LacksControlPort(const DevInfo& dev, int flags);
// The line that says what a record without a device-control port lacks,
// for that record or for a number of them.
void LogNoControlPort(const char* logPrefix, const DevInfo& dev);
void LogNoControlPort(const char* logPrefix, int devices);

// Logs the record in on its pMirtelCtrl and stores the id in MirtelId; with a
// log prefix writes "<prefix>, DevName=%s, MirtelId=%ld, ip=%s, port=%d,
// name=%s". Returns the id (0 without a control).
long LoginDevice(DevInfo& dev, const char* logPrefix, int flags);

#pragma once
// What the alarm server's device notifications mean for the device list:
// the record a "device added" notification brings (fetched by a device
// login); the new address of a "device changed" one is read with the
// datagrams (DorvWire.h). The main window applies them to the list.
#include <string>

#include "core/Records.h"
#include "platform/DorvWire.h"
#include "sdk/cloud/CloudReply.h"

enum CloudNotifyType : int {
  NOTIFY_DEV_ADDED = 100001001,
  NOTIFY_DEV_ONLINE = 100001002,
  NOTIFY_DEV_OFFLINE = 100001003,
  NOTIFY_DEV_CHANGED = 100001004,
  NOTIFY_DEV_ADDED2 = 200000001,
  NOTIFY_UNUSED = 200000002,
  NOTIFY_DEV_REMOVED = 200000003,
};

// The record of one device item of a device-login reply; false when the
// item has no public address (such a device is not added). vendorNumber
// non-empty: the platform sends the device password in clear and the
// record keeps its digest.
bool NotifiedDevRecord(const CloudDevItem& item, const std::string& vendorNumber, DevInfo& out);

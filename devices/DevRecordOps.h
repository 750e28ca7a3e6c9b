#pragma once
// What every new device record of the settings page and the automatic add
// goes through: the device-control pointers, its two stream sessions and its
// device-control login; and the relay platform's report of a removed one.
// The removal itself is TearDownDevRecord (DevRecordTeardown.h).
#include "core/Records.h"

struct DevConnectOptions {
  bool streams = true;  // two stream sessions (not for decoders)
  bool onvifStreams = false;
  bool login = true;      // device-control login (not for ONVIF or cloud devices)
  bool nat = false;       // AddDeviceNat for connect mode 2
  bool timeSync = false;  // IPC and NVR
};

// The options a record of this type and connect mode gets.
DevConnectOptions ConnectOptionsFor(const DevInfo& dev);

// Fills the control pointers, creates the sessions and logs the device in.
// The information line "<logPrefix>, DevName=..." (when a prefix is given)
// never carries the password.
void ConnectNewRecord(DevInfo& dev, const DevConnectOptions& options, const char* logPrefix);

// Appends to g_lstDevInfo holding g_csDevInfo.
void AppendDevRecord(const DevInfo& dev);

// A device-list notice for recorders, a state report with the stream's
// channel for the rest.
void ReportDevRemoved(const DevInfo& dev);

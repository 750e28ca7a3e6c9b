#pragma once
// The device list commands as list operations: sorting a group, moving a
// device, renaming a channel, and removing records by device id or by
// group. Callers hold g_csDevInfo while the list changes; every removal
// tears the record down first and ends with the trees rebuilt.
#include <list>
#include <string>

#include "core/Records.h"

// Takes the group's records out of the list (exact group name), orders them
// by DevName (byte order; equal names keep their order), puts NVR channels
// after their NVR in channel order and video-server streams after their
// "Stream1" record in name order, and appends them at the end. Returns how
// many records were moved.
int SortDevList(DevInfoList& list, const char* groupName, bool descending);

// Moves every record of `dev`'s DevId one device up or down the list.
// 0 moved (or nothing to move), 1 already first, -1 without a record; NVR
// channels are not moved (0).
int MoveDevItem(DevInfoList& list, const DevInfo* dev, bool down);

// Renames a local NVR channel: 1 when a record of the same DevId has the
// name already (nothing changes), 0 when renamed.
int RenameNvrChannel(DevInfoList& list, DevInfo& channel, const char* newName);

// Removes every record of one device id as the alarm server asks: teardown,
// the relay report (one device-list notice per NVR record), erase; the trees
// are rebuilt when something was removed. Nothing is saved.
int DelDevById(const char* devId);

// The records of a group that are in use: shown, or their first session
// records by hand or has a stream open.
bool IsGroupInUse(const char* groupName);
// Removes the group's devices (not its platform server records): teardown,
// ONVIF subscriptions and poll entries, strategy members, login streams; the
// relay is told afterwards. Returns how many records were removed.
int DeleteGroupDevices(const char* groupName);

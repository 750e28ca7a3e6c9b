#pragma once
// The device alarm block in the program: the texts of its alarm codes, the
// device its key names, and the one way an alarm is posted to the main
// window (WM_DEV_ALARM owns a DevAlarmMessage: key and block together, freed
// by the message layer whether or not a handler runs).
#include <list>

#include "core/DeviceBlocks.h"
#include "core/Records.h"
#include "sys/WinTypes.h"

class CMsgTarget;

// String id of an alarm's text; 0 for codes that are ignored or unknown.
// Recorders (DevType 4) have their own code table; camera code 25 reads by
// its state (raised 1086, cleared 1087).
UINT DevAlarmTextId(int devType, int alarmType, int state);

// The first record, in list order, that the key names: kind 0 by
// device-control id, kind 1 by DevId, kind 2 by address among ONVIF devices
// only. Null when none.
DevInfo* FindAlarmDevice(DevInfoList& devices, const _DEV_ALARM_SRC& key);

// Posts WM_DEV_ALARM with a copy of the key and of the 176-byte block (a
// short or missing block reads as zeros); count is how many alarms of that
// device and code it stands for. False when the target is gone.
BOOL PostDevAlarm(CMsgTarget* target, const _DEV_ALARM_SRC& key, const void* block, size_t length,
                  unsigned long count = 1);

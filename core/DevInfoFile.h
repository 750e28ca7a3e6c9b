#pragma once
// Config/DevInfo.xml: the local device list (g_lstDevInfo), the device
// groups (g_lstDevGroupInfo) and the alarm-sound mode (g_nAlarmAudio).
// Neither loading nor saving takes g_csDevInfo: callers that may race with
// other threads hold it.
#include <tinyxml.h>

// 0 when the file was read; -1 when it was missing (the default is then
// written, so a second call reads it), damaged (moved aside, default
// written) or unreadable.
int LoadDevInfo();
// Replaces the file's DevList, GroupList and AlarmAudio, keeping the rest.
void SaveDevInfo();

void LoadDevList(const TiXmlElement* devList);
void LoadDevGroupList(const TiXmlElement* groupList);
// False when a device password could not be protected (nothing is saved then).
bool SaveDevList(TiXmlElement* devList);
void SaveDevGroupList(TiXmlElement* groupList);

void BuildDefaultDevInfo(TiXmlDocument& doc);

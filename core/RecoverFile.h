#pragma once
// Config/Recover.xml: per user, the devices that were open in which video
// windows. Only the logged-in user's (g_szCurUserName) entries are read and
// replaced; other users' entries stay untouched in their places.
#include <tinyxml.h>

// Appends the current user's SurStauts entries to g_lstRecoverInfo.
void LoadRecoverInfo();
// Replaces the current user's SurStauts and DispStatus entries by
// g_lstRecoverInfo, appended after everything else.
void SaveRecoverInfo();

void BuildDefaultRecoverInfo(TiXmlDocument& doc);

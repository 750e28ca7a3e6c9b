#pragma once
// Config/RecInfo.xml: the recording strategies (g_lstRecSchemeInfo). A
// strategy names its member devices by name and id; loading turns them back
// into copies of the matching records of g_lstDevInfo, so the device list
// is loaded first. Neither function takes g_csDevInfo; callers do.
#include <tinyxml.h>

#include <string>

#include "core/OleDate.h"

// Appends the file's strategies (the list is not emptied first). A missing
// file is created empty; a damaged one is moved aside and replaced.
void LoadRecInfo();
// Replaces the file's RecScheme elements, keeping any other element. False
// when the file was not written (it cannot be read or written, or the device
// list was not read, so members would be lost).
bool SaveRecInfo();

void BuildDefaultRecInfo(TiXmlDocument& doc);

// Time of day as the file holds it: "%H:%M:%S" (also "%H:%M" when read).
// A text that does not parse gives a date with status invalid.
OleDate ParseTimeOfDay(const std::string& text);
// "" for an invalid date.
std::string FormatTimeOfDay(const OleDate& time);

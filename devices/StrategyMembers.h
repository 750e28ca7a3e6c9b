#pragma once
// The record strategies follow the device list: a deleted device leaves
// them, a renamed one stays in them under its new name, and RecInfo.xml is
// written at once, so that the next start (after a crash too) finds the
// strategies as the operator left them. Callers hold g_csDevInfo or run on
// the user-interface thread, which alone changes the device list.
#include "core/Records.h"

// Removes every member whose device is no longer listed, then writes the
// strategies when one went.
void ForgetDeletedStrategyMembers();
// The members that stand for the device `devId` named `oldName` take its
// new name, then the strategies are written when one changed.
void RenameStrategyMembers(const char* devId, const char* oldName, const char* newName);
// Writes the strategies after their members changed in another way (a
// rebuilt device's members took its new records' fields).
void WriteStrategies(const char* why);

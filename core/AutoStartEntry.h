#pragma once
// Start with the session: the Run value of the registry has its effect
// through an XDG autostart entry, "Kavo.desktop" in the autostart folder.
// Under KAVO_HOME the folder lies in the data folder, beside the registry
// store, so tests and demos never touch the user's session.
#include <string>

std::string AutoStartEntryPath();

// The entry's text for the program file at exePath.
std::string BuildAutoStartEntry(const std::string& exePath);

bool WriteAutoStartEntry(const std::string& exePath);
// True also when there was no entry.
bool RemoveAutoStartEntry();

#pragma once
// The files the program reads from its own folder: the skin (every picture
// Images/skin.txt lists), the map icons, the alarm sounds, the configuration
// libraries' language files, the libraries it opens at run time and the PTZ
// protocol plug-in. An install that left one out still starts (each reader
// falls back or says so when used); the start-up names what is missing in
// the log once, so the cause is found before an operator meets it.
#include <string>
#include <vector>

namespace startup {

// The paths under programDir (with its trailing '/') that should be there
// and are not; empty when every shipped file is in place.
std::vector<std::string> MissingShippedFiles(const std::string& programDir);

// Logs each missing file ("Program file missing: <path>").
void LogMissingShippedFiles();

}  // namespace startup

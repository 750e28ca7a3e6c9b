#pragma once
// Where the program lives and where its data goes. Every file path of the
// program derives from DataDir(), so one variable (KAVO_HOME) moves them all.
#include <string>

namespace kavo {

// Full path of the running executable (from /proc/self/exe); empty on failure.
std::string ExecutablePath();

// The data folder with a trailing '/': $KAVO_HOME when set, else the
// executable's folder.
std::string DataDir();

// Joins the data folder and a relative path ("Config/DevInfo.xml").
std::string DataPath(const std::string& relative);

// True when path names an existing folder.
bool IsExistingDirectory(const std::string& path);

}  // namespace kavo

#pragma once
// Where the program lives and where its data goes. Every file path of the
// program derives from DataDir(), so one variable (KAVO_HOME) moves them all.
#include <cstddef>
#include <string>

namespace kavo {

// The one reader of the running executable's path (/proc/self/exe): up to
// `size` bytes into buf, not terminated; the length, or -1 on failure.
long ReadExecutablePath(char* buf, size_t size);

// Full path of the running executable; empty on failure.
std::string ExecutablePath();

// The data folder with a trailing '/': $KAVO_HOME when set, else the
// executable's folder.
std::string DataDir();

// Joins the data folder and a relative path ("Config/DevInfo.xml").
std::string DataPath(const std::string& relative);

// True when path names an existing folder.
bool IsExistingDirectory(const std::string& path);

}  // namespace kavo

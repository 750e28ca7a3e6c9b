#pragma once
// Where the program lives and where its data goes. What ships with the
// program (skins, sounds, language files, plug-ins, manuals) is read from the
// program's folder, which no user writes to; what the program writes or the
// operator changes derives from DataDir(), so one variable (KAVO_HOME) moves
// all of it.
#include <cstddef>
#include <string>

namespace kavo {

// The one reader of the running executable's path (/proc/self/exe): up to
// `size` bytes into buf, not terminated; the length, or -1 on failure.
long ReadExecutablePath(char* buf, size_t size);

// Full path of the running executable; empty on failure.
std::string ExecutablePath();

// The data folder with a trailing '/': $KAVO_HOME when set; else, for an
// installed program (its folder holds kInstalledMarker), the user's own
// UserConfigDir(); else the executable's folder (a build tree).
std::string DataDir();

// The file `cmake --install` puts beside the installed program.
inline constexpr const char* kInstalledMarker = "Installed.txt";

// The user's configuration folder for the program with a trailing '/':
// $XDG_CONFIG_HOME/Kavo/, or ~/.config/Kavo/ when that is unset.
std::string UserConfigDir();

// Joins the data folder and a relative path ("Config/DevInfo.xml").
std::string DataPath(const std::string& relative);

// The folder of the running executable with a trailing '/' ("./" when it
// cannot be had), whatever KAVO_HOME says.
std::string ProgramDir();

// True when path names an existing folder.
bool IsExistingDirectory(const std::string& path);

}  // namespace kavo

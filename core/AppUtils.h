#pragma once
// Small shared services: the program folder, folder trees, the MD5 text
// digest of stored passwords, text conversions for the language resources,
// the text splitter and the memory guard. Stateless; any thread, except
// SetDlgItemWText (user-interface thread).
#include <functional>
#include <string>
#include <vector>

#include "sys/WinTypes.h"

class QWidget;

// The data folder with a trailing '/' (the executable's folder, or KAVO_HOME):
// configuration, logs, recordings, snapshots, maps.
std::string GetAppPath();
// The program folder with a trailing '/' (the executable's folder, whatever
// KAVO_HOME says): skins, sounds, language files, plug-ins, manuals.
std::string GetProgramPath();

// Full path of the program file; empty with *error set when it cannot be had.
std::string GetModuleFilePath(std::string* error = nullptr);
// The same, reading the name through `read` (buffer, size -> length or -1).
std::string GetModuleFilePathWith(const std::function<long(char*, size_t)>& read, std::string* error);

BOOL IsDirectory(const std::string& path);
BOOL CreateDirectoryTree(const std::string& path, unsigned mode = 0777);

// 32 upper-case hex digits and a terminating zero into out (>= 33 bytes).
void GetMd5String(const char* text, char* out);
std::string GetMd5String(const std::string& text);

// Conversions between GBK and UTF-16; 0 and the output unchanged on failure.
int AnsiToWide(const char* ansi, std::u16string& wide);
int WideToAnsi(const char16_t* wide, std::string& ansi);

BOOL SetDlgItemWText(QWidget* dialog, int id, const std::u16string& text);

int SplitString(const std::string& text, const std::string& separator, BOOL skipEmpty, std::vector<std::string>& parts);

// TRUE once the main window exists and the process uses 1200 MiB or more.
BOOL IsMemoryOverLimit();
BOOL IsMemoryOverLimitFor(bool mainWindowExists, double usedMiB);

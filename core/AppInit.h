#pragma once
// Bringing the data model up before any window exists and taking it down
// after the main window has closed, with the machine-wide settings they read
// (interface language, start with the session, vendor number).
#include <cstddef>
#include <functional>

// In order: time-sync defaults, Config folder, UserInfo.xml (opens the
// log), vendor number, language, start with the session, the start line,
// the components, screen size, DevInfo.xml, RecInfo.xml.
void AppInit();
// Saves UserInfo.xml, DevInfo.xml (local login only) and RecInfo.xml,
// frees the strategies and closes the log. g_csDevInfo and the lists stay:
// a thread that still runs may lock them until the process ends.
void AppExit();

void RegisterActiveXCtrls();

// Upper-cased "Number" of the vendor key into buffer; unchanged when absent.
void ReadVendorNumber(char* buffer, size_t size);
void ReadLanguageSetting();
void ReadAutoRunSetting();
// Registers the real program file (never a name from a file) to start with
// the session; DeleteAutoRun removes that registration.
void SetAutoRun();
void DeleteAutoRun();

// g_nLanguage for a "Language" value.
int LanguageFromName(const char* name);

// The primary screen's size; tests supply their own. False when there is no
// screen (no GUI application), leaving the sizes as they are.
using ScreenSizeSource = std::function<bool(int& width, int& height)>;
void SetScreenSizeSource(ScreenSizeSource source);

// Registry keys and the value names read here.
extern const char kRunKey[];
extern const char kUninstallKey[];
extern const char kVendorKey[];

/*
 * Sets up the process-wide state at the start and writes it back at the exit. AppInit checks the
 * program folder, loads users and registry settings, registers the components, takes the screen
 * size and then loads devices and recording schemes. AppExit saves the lists, frees the schemes
 * and closes the log last. The settings land in g_ globals, and a registry value that cannot be
 * read does not stop the start.
 */
#include "core/AppInit.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/AppUtils.h"
#include "core/AutoStartEntry.h"
#include "core/CRegistry.h"
#include "core/ComponentLoader.h"
#include "core/DevInfoFile.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/RecInfoFile.h"
#include "core/Settings.h"
#include "core/UserInfoFile.h"
#include "sys/TextCodec.h"

const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kavo";
const char kVendorKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Morvel\\Windows";

namespace {

const char kRunValue[] = "Kavo";

// One component file with the log line for each step of its registration that can fail.
struct ControlLibrary {
  const char* file;
  const char* notLoaded;
  const char* noEntry;
  const char* failed;
};
const ControlLibrary kControls[] = {
    {"Mirtel.dll", "LoadLibrary mirtel failed.", "get mirtel dllregister proc address failed.",
     "mirtel dllregister failed."},
    {"Pulvex.dll", "LoadLibrary Pulvex failed.", "get Pulvex dllregister proc address failed.",
     "Pulvex dllregister failed."},
    {"Corda.dll", "LoadLibrary Corda failed.", "get Corda dllregister proc address failed.",
     "Corda dllregister failed."},
    {"Findra.dll", "LoadLibrary Findra failed.", "get Findra dllregister proc address failed.",
     "Findra dllregister failed."},
    {"Rewo.dll", "LoadLibrary Rewo failed.", "get Rewo dllregister proc address failed.", "Rewo dllregister failed."},
    {"Flowen.dll", "LoadLibrary Flowen failed.", "get Flowen dllregister proc address failed.",
     "Flowen dllregister failed."},
};

// Without a GUI application or a screen it returns false and leaves both sizes untouched.
bool PrimaryScreenSize(int& width, int& height) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return false;
  width = screen->geometry().width();
  height = screen->geometry().height();
  return true;
}

// A static inside the function is set up on first use, whatever the order of static initialisation
// elsewhere; the reference lets SetScreenSizeSource replace it.
ScreenSizeSource& ScreenSource() {
  static ScreenSizeSource source = PrimaryScreenSize;
  return source;
}

// Reads a string value; false when the key or the value cannot be read.
bool ReadMachineString(const char* key, const char* name, std::string& value) {
  CRegistry reg(HKEY_LOCAL_MACHINE);
  bool ok = reg.OpenReadOnly(HKEY_LOCAL_MACHINE, key) && reg.ReadString(name, value);
  reg.Close();
  return ok;
}

// Upper case for the single-byte characters only: the second byte of a
// double-byte character may look like a Latin letter.
std::string GbkUpper(const std::string& text) {
  std::string out = text;
  // Steps by character, not by byte: 61 81 61 becomes 41 81 61, since the second 61 belongs to the
  // pair that 81 opens.
  for (size_t i = 0; i < out.size(); i += kavo::GbkCharLength(out, i)) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Every path hangs off the program folder: without it nothing can work.
void RequireProgramFolder() {
  const char* home = std::getenv("KAVO_HOME");
  // An empty KAVO_HOME counts as unset; a set one makes the search for the program file
  // unnecessary.
  if (home && *home) return;
  std::string error;
  if (GetModuleFilePath(&error).empty()) {
    std::fprintf(stderr, "Kavo: the program file cannot be found (%s); stopping.\n", error.c_str());
    std::exit(1);
  }
}

}  // namespace

// Null brings back the primary screen as the source.
void SetScreenSizeSource(ScreenSizeSource source) { ScreenSource() = source ? source : PrimaryScreenSize; }

// The match is exact, case included: "Russian" gives 3, but "russian", like an empty or unknown
// name, gives 0, the same as "Simplified Chinese". The name must not be null.
int LanguageFromName(const char* name) {
  static const struct {
    const char* name;
    int language;
  } kLanguages[] = {
      {"English", 1}, {"Simplified Chinese", 0}, {"Traditional Chinese", 2}, {"Russian", 3}, {"Turkish", 5}};
  for (const auto& l : kLanguages)
    if (std::strcmp(name, l.name) == 0) return l.language;
  return 0;
}

void RegisterActiveXCtrls() {
  IComponentLoader& loader = GetComponentLoader();
  // Each component is tried on its own: a failure is logged and the loop goes on.
  for (const ControlLibrary& c : kControls) {
    if (!loader.Load(c.file)) {
      WriteLog(6, "%s", c.notLoaded);
      // Skips the Unload below, as nothing was loaded.
      continue;
    }
    IComponentLoader::RegisterEntry entry = loader.FindRegisterEntry(c.file);
    if (!entry) {
      WriteLog(6, "%s", c.noEntry);
    } else if (entry() < 0) {
      WriteLog(6, "%s", c.failed);
    }
    // Also reached when the entry is missing or fails, so each successful Load is paired with an
    // Unload. The entry must not be called after this.
    loader.Unload(c.file);
  }
}

void ReadVendorNumber(char* buffer, size_t size) {
  std::string value;
  // When the value cannot be read, the buffer keeps what it held.
  if (ReadMachineString(kVendorKey, "Number", value)) kavo::CopyText(buffer, size, GbkUpper(value));
}

void ReadLanguageSetting() {
  std::string value;
  if (!ReadMachineString(kUninstallKey, "Language", value)) value.clear();
  g_nLanguage = LanguageFromName(value.c_str());
}

void ReadAutoRunSetting() {
  CRegistry reg(HKEY_LOCAL_MACHINE);
  // A key that does not open leaves both globals as they were, whereas a missing or empty value
  // turns g_bAutoRun off.
  if (!reg.OpenReadOnly(HKEY_LOCAL_MACHINE, kRunKey)) return;
  std::string value;
  if (reg.ReadString(kRunValue, value) && !value.empty()) {
    g_bAutoRun = TRUE;
    g_nAutoLogin = 1;  // a program started with the session also logs in by itself
  } else {
    // g_nAutoLogin is left alone here, so an automatic login set elsewhere stays on.
    g_bAutoRun = FALSE;
  }
  reg.Close();
}

void SetAutoRun() {
  const std::string exe = GetModuleFilePath();
  if (exe.empty()) return;
  CRegistry reg(HKEY_LOCAL_MACHINE);
  // The registry value and the autostart entry are written independently; a key that does not open
  // does not hold back the entry.
  if (reg.Open(HKEY_LOCAL_MACHINE, kRunKey)) reg.WriteString(kRunValue, exe.c_str());
  reg.Close();
  if (!WriteAutoStartEntry(exe))
    WriteLog(3, "SetAutoRun: the autostart entry %s cannot be written", AutoStartEntryPath().c_str());
}

// Undoes both halves of SetAutoRun. ReadAutoRunSetting looks at the registry value alone, so an
// entry left behind would not show in g_bAutoRun.
void DeleteAutoRun() {
  CRegistry reg(HKEY_LOCAL_MACHINE);
  if (reg.Open(HKEY_LOCAL_MACHINE, kRunKey)) reg.DeleteValue(kRunValue);
  reg.Close();
  RemoveAutoStartEntry();
}

void AppInit() {
  // Comes first because it may end the process, and the steps below build on the program folder.
  RequireProgramFolder();
  g_nSyncTimeEnable = 0;
  g_nSyncTimeDiff = 10;
  g_nSyncTimeInterval = 60;
  // The data folder and its configuration hold password digests and device
  // logins: a folder made here is the user's alone.
  CreateDirectoryTree(GetAppPath() + "Config", 0700);
  // A non-zero result gets one more attempt, and the start goes on whatever that returns.
  if (LoadUserInfo() != 0) LoadUserInfo();
  ReadVendorNumber(g_szVendorNumber, sizeof g_szVendorNumber);
  ReadLanguageSetting();
  ReadAutoRunSetting();
  WriteLog(6, "==================================Start Kavo2=================================");
  RegisterActiveXCtrls();
  // g_csDevInfo exists for the whole run; there is nothing to create.
  int width = g_nScreenWidth, height = g_nScreenHeight;
  // The source works on copies, so one that fails halfway cannot leave the globals half changed.
  if (ScreenSource()(width, height)) {
    g_nScreenWidth = width;
    g_nScreenHeight = height;
    g_nMainWndHeight = height;
  }
  WriteLog(6, "Get screen size: width=%d, height=%d", g_nScreenWidth, g_nScreenHeight);
  if (LoadDevInfo() != 0) LoadDevInfo();
  LoadRecInfo();
}

void AppExit() {
  SaveUserInfo();
  if (g_nLoginType == 0) SaveDevInfo();  // after a cloud login the devices came from the platform
  // Must run before the list is emptied below, or the schemes would be missing from what is saved.
  SaveRecInfo();
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    WriteLog(6, "Prepare Exit: begin release RecSchemeInfo list ");
    // The list holds owning raw pointers; deleting and clearing under one lock keeps other holders
    // of the lock from seeing freed entries.
    for (RecSchemeInfo* scheme : g_lstRecSchemeInfo) delete scheme;
    g_lstRecSchemeInfo.clear();  // no dangling entries for a late reader
  }
  WriteLog(6, "====================================End Kavo2 (USERS:%s)=================================",
           g_szCurUserName);
  // Follows the last WriteLog of the exit.
  CloseLog();
  // g_csDevInfo is not destroyed: it lives until the process ends.
}

/*
 * Holds the start-up decisions, such as reading switches, judging elevation and naming the
 * application, and the steps that prepare recording folders and language. The folder functions
 * walk the global strategy and login lists, so those must be filled first. RenameOldRecordFolders
 * belongs before RecoverRecordings, because RecordFolders lists only the new folder names.
 */
#include "app/StartupRules.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "recording/RecordPaths.h"
#include "recording/RecordRecovery.h"
#include "sys/QtTranslations.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"

namespace startup {

bool IsAutoLoginCommand(const std::vector<std::string>& args) { return args.size() == 1 && args[0] == "autologin"; }

// The first recognised switch wins and other arguments are skipped: {"x", "/foo", "-RegServer"}
// gives RegServer.
ComSwitch ParseComSwitch(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) continue;
    std::string name = arg.substr(1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "regserver") return ComSwitch::RegServer;
    if (name == "unregserver") return ComSwitch::UnregServer;
    if (name == "embedding") return ComSwitch::Embedding;
    if (name == "automation") return ComSwitch::Automation;
  }
  return ComSwitch::None;
}

// Only a known NT version above 5 with enableLua at 1 reaches the elevation type. There type 3
// gives false, type 1 follows userIsAdmin, and 2 or unknown gives true.
bool IsRunAsAdmin(const ElevationFacts& f) {
  if (!f.versionKnown || !f.ntFamily || f.majorVersion <= 5) return true;
  if (!f.luaReadable || f.enableLua != 1) return true;
  if (f.elevationType == 3) return false;
  if (f.elevationType == 1) return f.userIsAdmin;
  return true;
}

ElevationFacts LinuxElevationFacts() {
  ElevationFacts f;
  f.versionKnown = true;
  f.ntFamily = false;
  return f;
}

// An empty result means there is no command to run.
std::vector<std::string> ArpFlushCommand(bool mayAdministerNetwork, bool loopbackScope) {
  if (!mayAdministerNetwork || loopbackScope) return {};
  return {"ip", "-4", "neigh", "flush", "all"};
}

void RenameOldRecordFolders() {
  for (RecSchemeInfo* scheme : g_lstRecSchemeInfo) {
    if (!scheme) continue;
    for (const char* path : {scheme->StoragePath1, scheme->StoragePath2, scheme->StoragePath3}) {
      if (!*path) continue;
      // The paths are joined in GBK and converted afterwards, because the file system calls here
      // take UTF-8.
      const std::string oldName = kavo::GbkToUtf8(StorageSubfolder(path, "KavoRecord"));
      const std::string newName = kavo::GbkToUtf8(RecordTreeRoot(path));
      // When both folders exist neither is touched, so recordings in the old one stay there.
      if (IsDirectory(oldName) && !IsDirectory(newName)) std::rename(oldName.c_str(), newName.c_str());
    }
  }
}

std::vector<std::string> RecordFolders() {
  std::vector<std::string> roots;
  for (RecSchemeInfo* scheme : g_lstRecSchemeInfo) {
    if (!scheme) continue;
    for (const char* path : {scheme->StoragePath1, scheme->StoragePath2, scheme->StoragePath3})
      if (*path) roots.push_back(kavo::GbkToUtf8(RecordTreeRoot(path)));
  }
  roots.push_back(kavo::GbkToUtf8(GetAppPath() + "Video"));  // the operator's recordings
  // std::unique drops only neighbouring duplicates, hence the sort; strategies sharing a path then
  // yield one folder, which is recovered once.
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  return roots;
}

std::vector<std::string> OperatorSaveFolders() {
  std::vector<std::string> folders;
  for (const LoginInfo& login : g_lstLoginInfo) {
    const std::string folder = RecordStorageRoot(kavo::FieldText(login.SavePath));
    if (!folder.empty()) folders.push_back(kavo::GbkToUtf8(folder));
  }
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  return folders;
}

void RecoverRecordings() {
  recording::RecoverRecordFolders(RecordFolders());
  recording::RecoverOperatorRecordFolders(OperatorSaveFolders());
}

void LoadLanguage() {
  kavo::SelectLanguage(g_nLanguage);
  kavo::InstallQtTranslations(g_nLanguage);
}

// Only the last extension goes: "/opt/app/client.bin" gives "client", and "client-1.2" gives
// "client-1".
std::string ApplicationName(const std::string& argv0) { return std::filesystem::path(argv0).stem().string(); }

}  // namespace startup

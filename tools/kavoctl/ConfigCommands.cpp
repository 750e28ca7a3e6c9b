// "kavoctl config": creates, prints and round-trips the configuration files
// of a data folder, for people and for end-to-end tests.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "core/AppInit.h"
#include "core/AppUtils.h"
#include "core/DevInfoFile.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/RecInfoFile.h"
#include "core/RecoverFile.h"
#include "core/Settings.h"
#include "core/UserInfoFile.h"
#include "sys/TextCodec.h"
#include "tools/kavoctl/CommandRegistry.h"

namespace kavoctl {
namespace {

// Both init and roundtrip walk this list, so a file added here is reported by both, in this order.
const char* const kFiles[] = {"UserInfo.xml", "DevInfo.xml", "RecInfo.xml", "Recover.xml"};

// The loaded lists hold GBK text; everything printed from them passes through here to become
// UTF-8.
std::string U(const char* gbk) { return kavo::GbkToUtf8(gbk); }
std::string U(const std::string& gbk) { return kavo::GbkToUtf8(gbk); }

// A file that cannot be opened yields a marker instead of an error. In a roundtrip, a file absent
// before and after therefore compares as unchanged, while one that appears in between compares as
// changed.
std::string FileBytes(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  std::string bytes;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

const char* TypeName(int type) {
  switch (type) {
    case DEV_TYPE_DVS: return "DVS";
    case DEV_TYPE_IPC: return "IPC";
    case DEV_TYPE_DECODER: return "Decoder";
    case DEV_TYPE_VSS: return "VSS";
    case DEV_TYPE_NVR: return "NVR";
  }
  return "?";
}

// A nonzero result from the user or device load gets one more attempt, whose result is not
// examined. The strategies are loaded once, last.
void LoadAll() {
  if (LoadUserInfo() != 0) LoadUserInfo();
  if (LoadDevInfo() != 0) LoadDevInfo();
  LoadRecInfo();
}

// A recorder's channel entry (CurNVRChannel above 0) prints as an indented line below the devices;
// every other entry prints in full. Alarm links follow in both cases.
void PrintDevice(const DevInfo& d) {
  if (d.DevType == DEV_TYPE_NVR && d.CurNVRChannel > 0) {
    std::printf("    channel %d: %s\n", d.CurNVRChannel, U(d.DevName).c_str());
  } else {
    // The password itself stays out of the output: only whether its first byte is set decides
    // between "(set)" and "(none)".
    std::printf("  [%s] %s id=%s ip=%s group=%s login=%s password=%s online=%d", TypeName(d.DevType),
                U(d.DevName).c_str(), U(d.DevId).c_str(), U(d.IPAddr).c_str(), U(d.GroupName).c_str(),
                U(d.LoginName).c_str(), d.LoginPsw[0] ? "(set)" : "(none)", d.Online);
    if (d.DevType == DEV_TYPE_NVR) std::printf(" channels=%d", d.NVRChannels);
    std::printf("\n");
  }
  for (int i = 0; i < kAlarmLinkCount; ++i) {
    const AlarmLinkInfo& a = d.AlarmLink[i];
    // A link slot is skipped only when all five fields are empty, so one with just a voice file is
    // still listed.
    if (!a.AlarmType && !a.OnOff && !a.CauseType && !a.AlarmTime && !a.VoiceFilePath[0]) continue;
    std::printf("    alarm link %d: type=%d on=%d cause=%d time=%d voice=%s\n", i, a.AlarmType, a.OnOff, a.CauseType,
                a.AlarmTime, U(a.VoiceFilePath).c_str());
  }
}

// Loads everything into the global lists, then prints them section by section. It changes global
// state as it goes, including the current user name, so it suits a process that ends afterwards.
void Dump() {
  LoadAll();
  std::printf(
      "settings: Title=%s DispInfo=%s AutoSwitchStream=%d DefDisplayMode=%d FullDisp=%d LoginType=%d "
      "ExitConfirm=%d BufferCount=%d BufferTick=%d AutoLogin=%d AlarmAudio=%d SyncTime=%d/%d/%d\n",
      U(g_strTitle).c_str(), U(g_strDispInfo).c_str(), g_nAutoSwitchStream, g_nDefDisplayMode, g_nFullDisp,
      g_nLoginType, g_nExitConfirm, g_nBufferCount, g_nBufferTick, g_nAutoLogin, g_nAlarmAudio, g_nSyncTimeEnable,
      g_nSyncTimeInterval, g_nSyncTimeDiff);
  std::printf("login history:\n");
  for (const LoginInfo& l : g_lstLoginInfo)
    std::printf("  %s server=%s:%s save=%d last=%d\n", U(l.UserName).c_str(), U(l.SvrIp).c_str(), U(l.SvrPort).c_str(),
                l.SaveFlg, l.LastUsingFlg);
  std::printf("users:\n");
  for (const UserInfo& u : g_lstUserInfo)
    std::printf("  %s group=%s role=%s desc=%s\n", U(u.UserName).c_str(), U(u.GroupName).c_str(), U(u.RoleName).c_str(),
                U(u.Desc).c_str());
  std::printf("user groups:\n");
  for (const UserGroupInfo& g : g_lstUserGroupInfo)
    std::printf("  %s role=%s\n", U(g.GroupName).c_str(), U(g.RoleName).c_str());
  std::printf("roles:\n");
  for (const RoleInfo& r : g_lstRoleInfo)
    std::printf("  %s SurPTZ=%d Record=%d Alarm=%d PTZ=%d UserManager=%d HighLeve=%d\n", U(r.RoleName).c_str(),
                r.SurPTZ, r.Record, r.Alarm, r.PTZ, r.UserManager, r.HighLeve);
  std::printf("device groups:\n");
  for (const DevGroupInfo& g : g_lstDevGroupInfo)
    std::printf("  %s%s\n", U(g.GroupName).c_str(), g.nType == 1 ? " (default)" : "");
  std::printf("devices:\n");
  for (const DevInfo& d : g_lstDevInfo) PrintDevice(d);
  std::printf("strategies:\n");
  for (const RecSchemeInfo* s : g_lstRecSchemeInfo) {
    std::printf("  %s on=%d start=%d type=%d days=%d path1=%s\n", U(s->SchemeName).c_str(), s->OnOff, s->StartType,
                s->ReccordType, s->SaveDate, U(s->StoragePath1).c_str());
    for (const DevInfo& m : s->lstDevInfo)
      std::printf("    member %s (%s)\n", U(m.DevName).c_str(), U(m.DevId).c_str());
    for (const RecTime& t : s->lstRecTime)
      std::printf("    slot %d day=%d %s-%s\n", t.TimeDuration, t.DayOfWeek, FormatTimeOfDay(t.StartTime).c_str(),
                  FormatTimeOfDay(t.EndTime).c_str());
  }
  std::printf("open windows:\n");
  // Open windows are kept per user, so each user is made the current one before loading. Clearing
  // the list first keeps one user's windows from being printed again under the next.
  for (const UserInfo& u : g_lstUserInfo) {
    kavo::CopyField(g_szCurUserName, u.UserName);
    g_lstRecoverInfo.clear();
    LoadRecoverInfo();
    for (const RecoverInfo& r : g_lstRecoverInfo)
      std::printf("  %s: window %d monitor %d mode %d %s (%s)\n", U(u.UserName).c_str(), r.WndNo, r.MonitorNum,
                  r.DispMode, U(r.DevName).c_str(), U(r.DevId).c_str());
  }
  // The strategy list holds raw pointers, so each object is deleted before the list is cleared;
  // clearing alone would leak them.
  for (RecSchemeInfo* s : g_lstRecSchemeInfo) delete s;
  g_lstRecSchemeInfo.clear();
}

int Config(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("config");
  std::string home;
  for (size_t i = 1; i < args.size(); ++i) {
    // Options start at index 1, after the operation. "--home" as the last word has no value and
    // falls through to the usage message.
    if (args[i] == "--home" && i + 1 < args.size()) {
      home = args[++i];
    } else {
      return Usage("config");
    }
  }
  if (!home.empty()) {
    std::filesystem::create_directories(home);
    // This has to come before GetAppPath below, so that the configuration path is worked out with
    // the chosen home already in the environment.
    setenv("KAVO_HOME", home.c_str(), 1);
  }
  const std::string config = GetAppPath() + "Config/";
  const std::string& op = args[0];
  if (op == "init") {
    CreateDirectoryTree(config);
    std::map<std::string, bool> existed;
    // Existence is noted before the load calls, because afterwards a file they made could not be
    // told from an old one. With only UserInfo.xml present beforehand, that one prints "kept" and
    // the other three "created".
    for (const char* f : kFiles) existed[f] = std::filesystem::exists(config + f);
    LoadUserInfo();
    LoadDevInfo();
    LoadRecInfo();
    LoadRecoverInfo();
    for (const char* f : kFiles) std::printf("%s %s\n", existed[f] ? "kept" : "created", f);
  } else if (op == "dump") {
    Dump();
  } else if (op == "roundtrip") {
    std::map<std::string, std::string> before;
    // The bytes are taken before AppInit, since starting and ending the application may rewrite
    // the files. The comparison is on content, so a file saved again with identical bytes counts
    // as unchanged.
    for (const char* f : kFiles) before[f] = FileBytes(config + f);
    AppInit();
    AppExit();
    for (const char* f : kFiles)
      std::printf("%s %s\n", f, FileBytes(config + f) == before[f] ? "unchanged" : "changed");
  } else {
    return Usage("config");
  }
  CloseLog();
  return 0;
}

// The constructor enters the command in the table during static initialisation, before main runs.
CommandRegistration config("config", "init|dump|roundtrip [--home DIR]", Config);

}  // namespace
}  // namespace kavoctl

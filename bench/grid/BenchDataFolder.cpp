#include "bench/grid/BenchDataFolder.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/AppInit.h"
#include "core/AppUtils.h"
#include "core/DevInfoFile.h"
#include "core/GlobalLists.h"
#include "core/RecoverFile.h"
#include "core/Settings.h"
#include "core/UserInfoFile.h"
#include "sys/TextCodec.h"

namespace kavo::bench {

namespace {

DevInfo Camera(int i, int rtspPort, bool subStream) {
  DevInfo d = MakeZeroDevInfo();
  const std::string n = std::to_string(i + 1);
  kavo::CopyField(d.DevId, "bench-cam-" + n);
  kavo::CopyField(d.DevName, "Camera " + n);
  kavo::CopyField(d.GroupName, "Default");
  kavo::CopyField(d.IPAddr, "127.0.0.1");
  d.DevType = DEV_TYPE_IPC;
  d.VisitMod = VISIT_RTSP;
  d.VideoPort = rtspPort;
  // A restored window opens the camera's default stream; "cif" is the sub stream.
  if (subStream) kavo::CopyField(d.DefRes, "cif");
  return d;
}

}  // namespace

int WriteBenchDataFolder(const std::string& home, const std::vector<int>& rtspPorts, int windows, bool subStreams) {
  if (rtspPorts.empty()) return 1;
  setenv("KAVO_HOME", home.c_str(), 1);
  AppInit();
  UserInfo* admin = nullptr;
  for (UserInfo& u : g_lstUserInfo)
    if (std::string(u.UserName) == "admin") admin = &u;
  if (!admin) {
    std::fprintf(stderr, "bench: the default data folder has no administrator\n");
    return 1;
  }
  // The initial password would be replaced in a dialog before the program
  // opens: the benchmark's administrator has a password of its own.
  kavo::CopyField(admin->Password, GetMd5String("bench-grid-admin"));
  LoginInfo login{};
  kavo::CopyField(login.UserName, "admin");
  kavo::CopyField(login.Password, admin->Password);
  login.SaveFlg = 1;
  login.LastUsingFlg = 1;
  g_lstLoginInfo.assign(1, login);
  g_nAutoLogin = 1;
  g_nExitConfirm = 0;
  g_nAutoSwitchStream = subStreams ? 1 : 0;
  g_nDefDisplayMode = windows;
  SaveUserInfo();

  g_lstDevInfo.clear();
  for (int i = 0; i < windows; ++i) g_lstDevInfo.push_back(Camera(i, rtspPorts[i % rtspPorts.size()], subStreams));
  SaveDevInfo();

  kavo::CopyField(g_szCurUserName, "admin");
  g_lstRecoverInfo.clear();
  for (const DevInfo& d : g_lstDevInfo) {
    RecoverInfo r{};
    kavo::CopyField(r.DevId, d.DevId);
    kavo::CopyField(r.DevName, d.DevName);
    r.WndNo = static_cast<int>(g_lstRecoverInfo.size());
    r.DispMode = windows;
    g_lstRecoverInfo.push_back(r);
  }
  SaveRecoverInfo();
  return 0;
}

}  // namespace kavo::bench

/*
 * Prepares a data folder so that the program can start, log in and open its windows unattended.
 * OpenBenchHome loads the defaults and sets up the administrator's login; SaveBenchHome then
 * writes the result together with the open windows. Between the two calls the caller can fill
 * g_lstDevInfo, from which SaveBenchHome picks the devices to open.
 */
#include "bench/support/BenchHome.h"

#include <cstdio>
#include <cstdlib>

#include "core/AppInit.h"
#include "core/AppUtils.h"
#include "core/DevInfoFile.h"
#include "core/GlobalLists.h"
#include "core/RecoverFile.h"
#include "core/Settings.h"
#include "core/UserInfoFile.h"
#include "sys/TextCodec.h"

namespace kavo::bench {

bool OpenBenchHome(const std::string& home) {
  setenv("KAVO_HOME", home.c_str(), 1);
  AppInit();
  for (UserInfo& u : g_lstUserInfo)
    if (std::string(u.UserName) == "admin") {
      // A password of its own: the initial one must be changed at the first login.
      kavo::CopyField(u.Password, GetMd5String("bench-2026"));
      LoginInfo login{};
      kavo::CopyField(login.UserName, "admin");
      // The login carries the hash just stored for the user, so the two match.
      kavo::CopyField(login.Password, u.Password);
      login.SaveFlg = 1;
      login.LastUsingFlg = 1;
      g_lstLoginInfo.assign(1, login);
      return true;
    }
  std::fprintf(stderr, "bench: the default data folder has no administrator\n");
  return false;
}

void SaveBenchHome(int layout, int windows) {
  g_nAutoLogin = 1;
  g_nExitConfirm = 0;
  g_nDefDisplayMode = layout;
  SaveUserInfo();
  SaveDevInfo();
  kavo::CopyField(g_szCurUserName, "admin");
  g_lstRecoverInfo.clear();
  for (const DevInfo& d : g_lstDevInfo) {
    if (static_cast<int>(g_lstRecoverInfo.size()) >= windows) break;
    RecoverInfo r{};
    kavo::CopyField(r.DevId, d.DevId);
    kavo::CopyField(r.DevName, d.DevName);
    // The size before the push numbers the windows 0, 1, 2 and so on.
    r.WndNo = static_cast<int>(g_lstRecoverInfo.size());
    r.DispMode = layout;
    g_lstRecoverInfo.push_back(r);
  }
  SaveRecoverInfo();
}

}  // namespace kavo::bench

/*
 * Defines the process-wide lists and their locks, with lookups that walk a list from the front,
 * stop at the first match and take no lock themselves.
 */
#include "core/GlobalLists.h"

#include <cstring>

#include "core/Settings.h"

std::list<LoginInfo, kavo::SecretAllocator<LoginInfo>> g_lstLoginInfo;
std::list<UserInfo> g_lstUserInfo;
std::list<UserGroupInfo> g_lstUserGroupInfo;
std::list<RoleInfo> g_lstRoleInfo;
DevInfoList g_lstDevInfo;
int g_bDevListLoaded = 1;
std::list<DevGroupInfo> g_lstDevGroupInfo;
std::list<RecSchemeInfo*> g_lstRecSchemeInfo;
std::list<RecoverInfo> g_lstRecoverInfo;
VssNodeList g_lstVssNode;
VssNodeList g_lstVssReLogin;

std::recursive_mutex g_csDevInfo;
std::mutex g_csVssReLogin;
std::recursive_mutex g_csVssNode;

BOOL IsDevSNExist(const char* devSN) {
  // A null argument is searched as empty text, so it matches a record whose DevSN is empty.
  const char* wanted = devSN ? devSN : "";
  for (const DevInfo& dev : g_lstDevInfo)
    if (std::strcmp(dev.DevSN, wanted) == 0) return TRUE;
  return FALSE;
}

// The pointer leads into g_lstLoginInfo itself and holds only until that entry is removed.
LoginInfo* CurrentLoginInfo() {
  for (LoginInfo& login : g_lstLoginInfo)
    if (std::strncmp(login.UserName, g_szCurUserName, sizeof login.UserName) == 0) return &login;
  return nullptr;
}

std::string CurrentSavePath() {
  const LoginInfo* login = CurrentLoginInfo();
  // The length is bounded by the field, so a SavePath that fills its array without a terminator is
  // not read past its end.
  return login ? std::string(login->SavePath, strnlen(login->SavePath, sizeof login->SavePath)) : std::string();
}

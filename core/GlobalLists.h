#pragma once
// The process-wide lists of the data model. They exist before main() runs
// and are destroyed after it returns. g_csDevInfo guards g_lstDevInfo and
// g_lstRecSchemeInfo; it is recursive because one thread may re-enter it.
// Lock order: g_csDevInfo, then a stream session's lock, then the ONVIF
// list lock; the log mutex is innermost.
#include <list>
#include <mutex>
#include <string>

#include "core/Records.h"
#include "sys/WinTypes.h"

// The login history: its entries hold saved password digests.
extern std::list<LoginInfo, kavo::SecretAllocator<LoginInfo>> g_lstLoginInfo;
extern std::list<UserInfo> g_lstUserInfo;
extern std::list<UserGroupInfo> g_lstUserGroupInfo;
extern std::list<RoleInfo> g_lstRoleInfo;
extern DevInfoList g_lstDevInfo;
// 0 while DevInfo.xml could not be read: the empty device list is then no
// reason to rewrite the files that name devices (strategies, open windows).
extern int g_bDevListLoaded;
extern std::list<DevGroupInfo> g_lstDevGroupInfo;
extern std::list<RecSchemeInfo*> g_lstRecSchemeInfo;  // owns the strategies
extern std::list<RecoverInfo> g_lstRecoverInfo;
extern VssNodeList g_lstVssNode;
extern VssNodeList g_lstVssReLogin;

extern std::recursive_mutex g_csDevInfo;
extern std::mutex g_csVssReLogin;
// Taken by the user-interface thread, the only one that changes
// g_lstVssNode and the servers' lists, while it changes them, and by the
// relay SDK's threads, which read them. Inside g_csDevInfo.
extern std::recursive_mutex g_csVssNode;

// The logged-in user's (g_szCurUserName) first login-history entry, or null.
LoginInfo* CurrentLoginInfo();
// That user's folder for manual recordings and snapshots (GBK), empty when
// none is set.
std::string CurrentSavePath();

// TRUE when a record of g_lstDevInfo has exactly this DevSN (case-sensitive).
// Walks the list without taking g_csDevInfo.
BOOL IsDevSNExist(const char* devSN);

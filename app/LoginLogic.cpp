/*
 * Decides logins on the global user, role and history lists, without touching a widget. A press
 * goes through the field checks, then the digest, then either the local login, which sets the
 * global rights, or the check against the current user. Results are string ids, with 0 for
 * success. The history functions rely on one rule: the first entry flagged as last used is the
 * valid one.
 */
#include "app/LoginLogic.h"

#include <cstring>

#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "sys/TextCodec.h"

namespace login {

// Text of nothing but blanks gives an empty string. For " ab " first is 1 and last is 2, so two
// characters are kept.
std::string Trim(const std::string& text) {
  const char* ws = " \t\r\n";
  size_t first = text.find_first_not_of(ws);
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(ws);
  return text.substr(first, last - first + 1);
}

int CheckFields(const Fields& f) {
  if (f.account.empty()) return 223;
  if (f.account.size() > 32) return 233;
  if (f.password.empty()) return 224;
  if (f.password.size() > 32) return 234;
  if (f.loginServer) {
    if (f.serverAddress.empty()) return 231;
    if (f.serverPort.empty()) return 232;
    // The longest address accepted has 63 bytes.
    if (f.serverAddress.size() >= 64) return 235;
  }
  return 0;
}

std::string DigestFor(const Fields& f) {
  if (f.passwordFromHistory && f.password.size() == 32) return f.password;
  return GetMd5String(f.password);
}

static std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

int Verify(const std::string& account, const std::string& digest) {
  if (account != g_szCurUserName) return 227;
  // Letter case is ignored here, so "AB12" matches "ab12"; LocalLogin compares the digests
  // exactly.
  if (Upper(digest) != Upper(g_szCurUserPwd)) return 226;
  return 0;
}

void LoadRoleRights(const char* roleName) {
  // Cleared first, so a role that isn't found leaves no right from an earlier user. A null name is
  // looked up as an empty one.
  g_nRightSurPTZ = g_nRightAlarm = g_nRightRecord = g_nRightPTZ = 0;
  g_nRightUserManager = g_nRightHighLeve = g_nRightTVWall = 0;
  for (const RoleInfo& role : g_lstRoleInfo) {
    if (std::strcmp(role.RoleName, roleName ? roleName : "") != 0) continue;
    g_nRightSurPTZ = role.SurPTZ;
    g_nRightAlarm = role.Alarm;
    g_nRightRecord = role.Record;
    g_nRightPTZ = role.PTZ;
    g_nRightUserManager = role.UserManager;
    g_nRightHighLeve = role.HighLeve;
    g_nRightTVWall = role.TVWall;
    return;
  }
}

bool AnyRight() {
  return g_nRightSurPTZ || g_nRightAlarm || g_nRightRecord || g_nRightPTZ || g_nRightUserManager || g_nRightHighLeve ||
         g_nRightTVWall;
}

int LocalLogin(const std::string& account, const std::string& digest) {
  const UserInfo* user = nullptr;
  for (const UserInfo& u : g_lstUserInfo)
    if (account == u.UserName) {
      user = &u;
      break;
    }
  if (!user) return 227;
  // Both refusals up to here leave the global rights as they were.
  if (digest != user->Password) return 226;
  // This account gets every right whatever its role says.
  if (account == "admin") {
    g_nRightSurPTZ = g_nRightAlarm = g_nRightRecord = g_nRightPTZ = 1;
    g_nRightUserManager = g_nRightHighLeve = g_nRightTVWall = 1;
    return 0;
  }
  LoadRoleRights(user->RoleName);
  // A user whose role grants nothing is refused, and the rights are then all 0.
  return AnyRight() ? 0 : 225;
}

bool IsInitialAdminLogin(const std::string& account, const std::string& digest) {
  return account == "admin" && digest == g_szDefaultAdminDigest;
}

bool SetUserPassword(const std::string& account, const std::string& digest) {
  for (UserInfo& u : g_lstUserInfo)
    if (account == u.UserName) {
      kavo::CopyField(u.Password, digest);
      return true;
    }
  return false;
}

void UpdateHistory(const HistoryUpdate& u) {
  // Empty when the password isn't to be saved, which also overwrites a digest stored by an earlier
  // login.
  const std::string kept = u.savePassword ? u.digest : std::string();
  for (LoginInfo& entry : g_lstLoginInfo) {
    if (u.account == entry.UserName) {
      entry.SaveFlg = u.savePassword ? 1 : 0;
      entry.LastUsingFlg = 1;
      kavo::CopyField(entry.SvrIp, u.serverIp);
      kavo::CopyField(entry.SvrPort, u.serverPort);
      kavo::CopyField(entry.Password, kept);
      entry.LoginSvrFlg = u.loginServer ? 1 : 0;
      // Entries behind the match keep their flag. With A and B stored and B flagged, a login as A
      // flags both; lookups stop at A, the first. The next login as B clears A on the way.
      return;
    }
    entry.LastUsingFlg = 0;
  }
  LoginInfo entry{};
  kavo::CopyField(entry.UserName, u.account);
  kavo::CopyField(entry.Password, kept);
  kavo::CopyField(entry.SvrIp, u.serverIp);
  kavo::CopyField(entry.SvrPort, u.serverPort);
  entry.SaveFlg = u.savePassword ? 1 : 0;
  entry.LoginSvrFlg = u.loginServer ? 1 : 0;
  entry.LastUsingFlg = 1;
  // Reached only after the loop has cleared every flag, so the new entry at the end is the only
  // one flagged.
  if (g_lstLoginInfo.size() >= static_cast<size_t>(kMaxLoginHistory)) g_lstLoginInfo.pop_front();
  g_lstLoginInfo.push_back(entry);
}

void KeepCurrentPassword(const std::string& account, const std::string& digest) {
  for (LoginInfo& entry : g_lstLoginInfo) {
    if (entry.LastUsingFlg != 1) continue;
    // The last used entry is the current user's, unless the login was a
    // cloud one whose account the history holds under another name.
    if (account != entry.UserName) return;
    entry.SaveFlg = 1;
    kavo::CopyField(entry.Password, digest);
    return;
  }
}

// The pointer leads into the history list; don't keep it across UpdateHistory, which may drop the
// entry.
const LoginInfo* LastUsedEntry() {
  for (const LoginInfo& e : g_lstLoginInfo)
    if (e.LastUsingFlg == 1) return &e;
  return nullptr;
}

const LoginInfo* SavedEntryFor(const std::string& account) {
  for (const LoginInfo& e : g_lstLoginInfo)
    if (account == e.UserName && e.SaveFlg == 1) return &e;
  return nullptr;
}

}  // namespace login

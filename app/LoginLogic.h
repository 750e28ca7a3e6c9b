#pragma once
// The rules of the login box, apart from its widgets: field checks, which
// digest a press of Login compares, the local user check with its rights,
// and the login history. Texts are GBK, as the lists hold them.
#include <string>

struct LoginInfo;

namespace login {

struct Fields {
  std::string account;   // trimmed
  std::string password;  // trimmed, as typed or as filled in
  // True while the password box still holds the digest that the login box
  // filled in from the history (any edit clears it). Only then is the text
  // taken as a digest; a typed text is always hashed, so knowing a stored
  // digest never logs anyone in.
  bool passwordFromHistory = false;
  bool loginServer = false;
  std::string serverAddress;
  std::string serverPort;
};

// String id of the first failed field check of a login-mode press, or 0.
// Server checks apply only with a login server; an empty address or port
// is refused with the caption of the empty field (231 or 232).
int CheckFields(const Fields& f);

// The digest compared for this press: the filled-in digest, or the MD5.
std::string DigestFor(const Fields& f);

// Verify mode (exit password, unlock): 0, 227 unknown user, 226 wrong password.
int Verify(const std::string& account, const std::string& digest);

// Local login: 0 on success (rights set), else 227, 226 or 225.
int LocalLogin(const std::string& account, const std::string& digest);

// Copies the seven rights of the named role (all 0 for an unknown role).
void LoadRoleRights(const char* roleName);
bool AnyRight();

// The administrator still logs in with the initial password of the build.
bool IsInitialAdminLogin(const std::string& account, const std::string& digest);
// Gives a user of g_lstUserInfo a new password digest; false for an unknown user.
bool SetUserPassword(const std::string& account, const std::string& digest);

struct HistoryUpdate {
  std::string account;
  std::string digest;  // the verified digest
  std::string serverIp;
  std::string serverPort;
  bool savePassword = false;
  bool loginServer = false;
};

// Updates g_lstLoginInfo: an existing entry becomes the last used one (no
// reordering); a new account is appended last, dropping the oldest entry
// when five are kept already. The digest is kept only when the password is
// to be saved.
void UpdateHistory(const HistoryUpdate& u);

// Automatic login or the start with the session was switched on: the
// current user's history entry keeps its password, so the next start can
// log in by itself. The entry gets the current digest (an entry made
// without "save password" holds none) and its save flag.
void KeepCurrentPassword(const std::string& account, const std::string& digest);

// The entry that pre-fills the box: the first with LastUsingFlg 1.
const LoginInfo* LastUsedEntry();
// The first entry of that account with a saved password, if any.
const LoginInfo* SavedEntryFor(const std::string& account);

std::string Trim(const std::string& text);

}  // namespace login

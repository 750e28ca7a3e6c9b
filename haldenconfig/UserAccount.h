#pragma once
// One recorder account as the user page keeps it, and the account request
// texts. The password is the recorder's; it is kept only for the edit
// dialog and the requests, never logged or shown unmasked.
#include <string>
#include <vector>

#include "core/SecretMemory.h"

class TiXmlElement;

namespace halden {

struct _UserAccountInfo {
  static constexpr size_t kFieldLimit = 31;  // longer values are cut
  std::string Username;
  kavo::SecretString Password;  // out of core dumps, wiped when given back
  std::string LoginStat, Status, Email, LocalAuthority, RemoteAuthority;
};

// The accounts a page keeps, in secret memory like their passwords.
using UserAccounts = std::vector<_UserAccountInfo, kavo::SecretAllocator<_UserAccountInfo>>;

enum UserOperation { kUserAdd = 1, kUserDelete = 2, kUserModify = 3 };

// Reads an account element's attributes in document order, each cut to the
// field limit.
_UserAccountInfo ReadUserAccount(const TiXmlElement& element);
// The request text of an operation: the short form for a deletion, the
// full form otherwise; values XML-escaped.
std::string BuildUserRequest(UserOperation operation, const _UserAccountInfo& account);
// An address the dialogs take: an '@' that is not first, a '.' after it and
// a character after that '.'.
bool IsValidEmail(const std::string& address);

}  // namespace halden

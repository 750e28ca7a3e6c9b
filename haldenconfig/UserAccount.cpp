/*
 * Turns an account element into a _UserAccountInfo and an account back into request text, and
 * checks the form of e-mail addresses. The functions share no state that changes.
 */
#include "haldenconfig/UserAccount.h"

#include <tinyxml.h>

#include <cstring>

#include "haldenconfig/ConfigText.h"

namespace halden {

_UserAccountInfo ReadUserAccount(const TiXmlElement& element) {
  _UserAccountInfo account;
  struct Field {
    const char* name;
    std::string _UserAccountInfo::*member;
  };
  static const Field kFields[] = {
      {"Username", &_UserAccountInfo::Username},
      {"Status", &_UserAccountInfo::Status},
      {"LoginStat", &_UserAccountInfo::LoginStat},
      {"Email", &_UserAccountInfo::Email},
      {"LocalAuthority", &_UserAccountInfo::LocalAuthority},
      {"RemoteAuthority", &_UserAccountInfo::RemoteAuthority},
  };
  // Attribute names that match nothing here are ignored, and a member whose attribute is absent
  // stays empty.
  for (const TiXmlAttribute* a = element.FirstAttribute(); a; a = a->Next()) {
    // Cut where it lies: the password goes straight to secret memory.
    const std::string_view value = std::string_view(a->Value()).substr(0, _UserAccountInfo::kFieldLimit);
    if (std::strcmp(a->Name(), "Password") == 0) account.Password.assign(value);
    for (const Field& f : kFields)
      if (std::strcmp(a->Name(), f.name) == 0) (account.*f.member).assign(value);
  }
  return account;
}

std::string BuildUserRequest(UserOperation operation, const _UserAccountInfo& a) {
  std::string account = "<Account" + AttrLine("OperationType", std::to_string(operation)) +
                        AttrLine("Username", a.Username);
  // A deletion names the account by OperationType 2 and Username alone, so the password stays out
  // of that text.
  if (operation != kUserDelete) {
    account += AttrLine("Password", a.Password) + AttrLine("Status", a.Status) + AttrLine("LoginStat", a.LoginStat) +
               AttrLine("Email", a.Email) + AttrLine("LocalAuthority", a.LocalAuthority) +
               AttrLine("RemoteAuthority", a.RemoteAuthority);
  }
  return "<UserConfig>\r\n" + account + "\r\n/>" + "\r\n</UserConfig>";
}

bool IsValidEmail(const std::string& address) {
  const size_t at = address.find('@');
  if (at == std::string::npos || at == 0) return false;
  const size_t dot = address.find('.', at + 1);
  return dot != std::string::npos && dot + 1 < address.size();
}

}  // namespace halden

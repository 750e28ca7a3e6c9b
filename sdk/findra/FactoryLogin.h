#pragma once
// The login the maker's devices leave the factory with. It is one setting
// (registry store, key kFactoryLoginKey) so that no code repeats the
// default and an installation can change it; it is never sent over the
// network in clear and never logged.
#include <string>

namespace findra {

inline constexpr const char* kFactoryLoginKey = "HKEY_LOCAL_MACHINE\\Software\\Kavo\\Device";

struct FactoryLogin {
  std::string user;
  std::string password;
};

// Values "FactoryLoginName" and "FactoryLoginPsw"; "admin" and "480297" when unset.
FactoryLogin GetFactoryLogin();
bool IsFactoryLogin(const std::string& user, const std::string& password);

}  // namespace findra

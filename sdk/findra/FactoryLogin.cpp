/*
 * Reads the factory login from the registry store on each call, so a changed setting applies to
 * the next call.
 */
#include "sdk/findra/FactoryLogin.h"

#include "sys/RegistryStore.h"

namespace findra {

FactoryLogin GetFactoryLogin() {
  // Each value falls back alone: a set name keeps the default password.
  auto user = kavo::RegistryStore::ReadValue(kFactoryLoginKey, "FactoryLoginName");
  auto password = kavo::RegistryStore::ReadValue(kFactoryLoginKey, "FactoryLoginPsw");
  return FactoryLogin{user ? *user : "admin", password ? *password : "480297"};
}

bool IsFactoryLogin(const std::string& user, const std::string& password) {
  FactoryLogin factory = GetFactoryLogin();
  return user == factory.user && password == factory.password;
}

}  // namespace findra

#pragma once
// Names the program writes into its stored files and then finds records by:
// the device group "Default", the record strategy "Default Strategy" and the
// user group and role "default". The files keep them byte for byte in every
// interface language (other programs and earlier versions read them); the
// screens show them in the interface language. Texts are GBK, as the
// records hold them; a name that is not one of these comes back unchanged.
#include <string>

namespace kavo {

inline constexpr const char* kDefaultDevGroup = "Default";

std::string ShownDevGroupName(const std::string& stored);
std::string ShownSchemeName(const std::string& stored);
std::string ShownUserGroupName(const std::string& stored);  // user groups and roles

}  // namespace kavo

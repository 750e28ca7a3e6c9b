/*
 * Turns the stored default names into texts of the interface language; the result is for showing
 * only, as lookups and saving need the stored name.
 */
#include "core/StoredNames.h"

#include "sys/StringTable.h"

namespace kavo {

namespace {

constexpr UINT kDefaultSchemeKey = 775;  // the stored name of the default strategy
constexpr UINT kShownDefaultGroup = 9920;
constexpr UINT kShownDefaultScheme = 9921;
constexpr UINT kShownDefaultUserGroup = 9922;

}  // namespace

std::string ShownDevGroupName(const std::string& stored) {
  return stored == kDefaultDevGroup ? LoadStringA(kShownDefaultGroup) : stored;
}

std::string ShownSchemeName(const std::string& stored) {
  // Matches only while string 775 equals the stored bytes in every language.
  return stored == LoadStringA(kDefaultSchemeKey) ? LoadStringA(kShownDefaultScheme) : stored;
}

std::string ShownUserGroupName(const std::string& stored) {
  return stored == "default" ? LoadStringA(kShownDefaultUserGroup) : stored;
}

}  // namespace kavo

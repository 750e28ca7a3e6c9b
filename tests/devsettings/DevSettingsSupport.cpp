/*
 * Supplies the shared global state of the device settings tests. ResetLists brings the lists to a
 * known start, and AddGroup and AddDev then append zero-based records with just a few fields set.
 * DevNames and FindDev read the result back from the same lists.
 */
#include "tests/devsettings/DevSettingsSupport.h"

#include <cstring>

#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "sys/TextCodec.h"

namespace devsettings_test {

void ResetLists(bool defaultGroup) {
  g_lstDevInfo.clear();
  g_lstDevGroupInfo.clear();
  g_lstVssNode.clear();
  // This list holds plain pointers, so each scheme must be deleted before clear drops the last
  // reference to it.
  for (RecSchemeInfo* scheme : g_lstRecSchemeInfo) delete scheme;
  g_lstRecSchemeInfo.clear();
  std::memset(g_szVendorNumber, 0, sizeof g_szVendorNumber);
  if (defaultGroup) AddGroup("Default", 1);
}

void AddGroup(const char* name, int type) {
  DevGroupInfo g{};
  kavo::CopyField(g.GroupName, name);
  g.nType = type;
  g_lstDevGroupInfo.push_back(g);
}

DevInfo MakeDev(const char* name, const char* devId, const char* ip, int type) {
  DevInfo dev = MakeZeroDevInfo();
  kavo::CopyField(dev.DevName, name);
  kavo::CopyField(dev.DevId, devId);
  kavo::CopyField(dev.IPAddr, ip);
  kavo::CopyField(dev.GroupName, "Default");
  dev.DevType = type;
  return dev;
}

DevInfo& AddDev(const char* name, const char* devId, const char* ip, int type) {
  g_lstDevInfo.push_back(MakeDev(name, devId, ip, type));
  return g_lstDevInfo.back();
}

std::vector<std::string> DevNames() {
  std::vector<std::string> names;
  for (const DevInfo& d : g_lstDevInfo) names.push_back(d.DevName);
  return names;
}

// Returns the first record of that name, or null if none matches. The pointer refers into the
// global list and is valid only while that record stays there.
const DevInfo* FindDev(const char* name) {
  for (const DevInfo& d : g_lstDevInfo)
    if (std::strcmp(d.DevName, name) == 0) return &d;
  return nullptr;
}

}  // namespace devsettings_test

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

_FINDRA_DEV_INFO MakeBlock(const char* model, const char* ip, const char* serial) {
  _FINDRA_DEV_INFO b{};
  kavo::CopyField(b.szModel, model);
  kavo::CopyField(b.szIP, ip);
  kavo::CopyField(b.szSerial, serial);
  kavo::CopyField(b.szNetMask, "255.255.255.0");
  kavo::CopyField(b.szGateway, "127.0.0.1");
  kavo::CopyField(b.szDNS1, "127.0.0.1");
  kavo::CopyField(b.szDNS2, "127.0.0.1");
  kavo::CopyField(b.szMac, "02:00:00:00:00:09");
  kavo::CopyField(b.szStatus, "ok");
  b.nVideoPort = 554;
  b.nSecondPort = 8091;
  b.nWebPort = 80;
  return b;
}

std::vector<std::string> DevNames() {
  std::vector<std::string> names;
  for (const DevInfo& d : g_lstDevInfo) names.push_back(d.DevName);
  return names;
}

const DevInfo* FindDev(const char* name) {
  for (const DevInfo& d : g_lstDevInfo)
    if (std::strcmp(d.DevName, name) == 0) return &d;
  return nullptr;
}

}  // namespace devsettings_test

#pragma once
// A device-list record as a relay server's list carries it.
#include <cstdio>

#include "live/VssDevInfo.h"

namespace relk_test {

inline _RELK_DEV_ITEM MakeItem(int type, const char* ip, const char* name, const char* mac, int parent, int child,
                               int state = 1) {
  _RELK_DEV_ITEM item{};
  item.nType = type;
  std::snprintf(item.szIP, sizeof item.szIP, "%s", ip);
  std::snprintf(item.szName, sizeof item.szName, "%s", name);
  std::snprintf(item.szMac, sizeof item.szMac, "%s", mac);
  item.nParentId = parent;
  item.nChildId = child;
  item.nState = state;
  item.nDefStream = 1;
  return item;
}

}  // namespace relk_test

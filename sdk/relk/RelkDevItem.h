#pragma once
// A device of a relay server's list: the 360-byte item the relay peers
// exchange (a wire format, copied bytewise).
#include <cstddef>
#include <cstdint>

struct _RELK_DEV_ITEM {
  int32_t nType;  // 0 video server, 1 camera, 3 relay server, 4 recorder (channel)
  char szIP[33];
  char szName[256];  // recorder channels are "Channel-%d"
  char szDevSN[33];
  char szMac[18];      // MAC text of the owning client: the first half of the device key
  int32_t nParentId;   // 0 = top level
  int32_t nChildId;    // from 1
  int32_t nState;      // 0 offline, 1 online, 3 recording; client side 2 shown, 4 shown and recording
  int32_t nDefStream;  // 0 sub, 1 main
};
static_assert(sizeof(_RELK_DEV_ITEM) == 360);
static_assert(offsetof(_RELK_DEV_ITEM, szIP) == 4);
static_assert(offsetof(_RELK_DEV_ITEM, szName) == 37);
static_assert(offsetof(_RELK_DEV_ITEM, szDevSN) == 293);
static_assert(offsetof(_RELK_DEV_ITEM, szMac) == 326);
static_assert(offsetof(_RELK_DEV_ITEM, nParentId) == 344);
static_assert(offsetof(_RELK_DEV_ITEM, nState) == 352);
static_assert(offsetof(_RELK_DEV_ITEM, nDefStream) == 356);

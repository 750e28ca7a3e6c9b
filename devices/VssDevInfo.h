#pragma once
// The relay platform's device records as the device trees read them: the
// 360-byte item the relay SDK sends for every device of a server's list, and
// the client's entry that pairs it with the player of its remote stream.
// The item is a wire format: its offsets are asserted.
#include <cstddef>
#include <cstdint>
#include <type_traits>

class CVssPlayer;

struct _RELK_DEV_ITEM {
  int32_t nType;       // 0 video server, 1 camera, 3 nested server node, 4 recorder or recorder channel
  char szIP[33];
  char szName[256];    // recorder channels are named "Channel-%d"
  char szDevSN[33];
  char szMac[18];      // MAC text of the client that owns the device
  int32_t nParentId;   // server node the item hangs under; 0 the top server
  int32_t nChildId;    // this item's id within its list, from 1
  int32_t nState;      // 0 offline, 1 online, 2 shown, 3 recording, 4 shown and recording
  int32_t nDefStream;  // stream the item asks for: 1 main, 0 sub
};
static_assert(sizeof(_RELK_DEV_ITEM) == 360);
static_assert(offsetof(_RELK_DEV_ITEM, szIP) == 4);
static_assert(offsetof(_RELK_DEV_ITEM, szName) == 37);
static_assert(offsetof(_RELK_DEV_ITEM, szDevSN) == 293);
static_assert(offsetof(_RELK_DEV_ITEM, szMac) == 326);
static_assert(offsetof(_RELK_DEV_ITEM, nParentId) == 344);
static_assert(offsetof(_RELK_DEV_ITEM, nChildId) == 348);
static_assert(offsetof(_RELK_DEV_ITEM, nState) == 352);
static_assert(offsetof(_RELK_DEV_ITEM, nDefStream) == 356);

// One device of a relay server's list on the client side.
struct _VSS_DEV_INFO : _RELK_DEV_ITEM {
  CVssPlayer* pVssPlayer;  // the open platform player, or null; not owned here
  int32_t nAlarmBlink;     // blink counter
  int32_t nAlarmFlag;      // set when a platform alarm for the item arrives
  int32_t nBlinkPhase;
};
static_assert(std::is_trivially_copyable_v<_VSS_DEV_INFO>);

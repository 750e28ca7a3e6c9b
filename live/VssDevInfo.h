#pragma once
// The client's entry for a device of a relay server's list: the relay item
// paired with the player of the remote stream a video window shows for it.
#include <cstdint>
#include <type_traits>

#include "sdk/relk/RelkDevItem.h"

class CVssPlayer;

struct _VSS_DEV_INFO {
  _RELK_DEV_ITEM item;
  CVssPlayer* pPlayer;  // owned while a window shows the item; null otherwise
  int32_t nAlarmFlag;   // blinking for an alarm of the platform device
  int32_t nAlarmBlink;  // ticks blinked so far
};
static_assert(std::is_trivially_copyable_v<_VSS_DEV_INFO>);

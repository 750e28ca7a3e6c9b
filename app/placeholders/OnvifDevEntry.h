#pragma once
// Placeholder for the ONVIF poll entry of the device-management subsystem:
// the state message carries one, address first.
#include <cstdint>

struct OnvifDevEntry {
  char addr[256];
  int32_t state;
  char reserved[120];
};
static_assert(sizeof(OnvifDevEntry) == 380);

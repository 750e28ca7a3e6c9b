#pragma once
// One ONVIF device registered for the state poll; also the payload of
// WM_ONVIF_DEVSTATE (a copy, or a new entry with only addr and state).
// In memory only.
#include <cstdint>

struct OnvifDevEntry {
  char addr[256];  // the device's ONVIF service address
  char host[32];   // its numeric host
  char user[40];
  char password[40];        // never logged
  int32_t state;            // -10 registered, then 1 reachable, 0 not; -1 in posted error states
  uint32_t dwLastPollTick;  // 0 when registered
};

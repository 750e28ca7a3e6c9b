#pragma once
// The LAN device search: finds the maker's devices on the local network,
// changes a found device's network settings and restores it to factory
// settings. Its traffic stays within KAVO_NET_SCOPE.
//
// A result is a 4124-byte _FINDRA_DEV_INFO (core/DeviceBlocks.h) addressed by
// its index in the result list; StartSearch empties the list, so indices
// are stable during one search. Results do not carry the device's password:
// when a device reports that it still uses the factory login, GetDevInfo
// fills the login fields (offsets 164, 204) from the factory login setting;
// otherwise they are empty and the caller supplies a login.
//
// The numbers in brackets are the dispatch ids the callers were written
// against; they are documentation only.
#include <string>

// Results of the methods besides 0 (done).
enum FindraResult : long {
  FINDRA_OK = 0,
  FINDRA_E_INDEX = -1,     // no result with that index
  FINDRA_E_BUFFER = -2,    // null block or size below 4124
  FINDRA_E_REFUSED = -3,   // the device refused the login
  FINDRA_E_SETTINGS = -4,  // the device refused the settings
  FINDRA_E_TIMEOUT = -5,   // no answer
  FINDRA_E_NETWORK = -6,   // no socket, or the address is outside the network scope
};

class IFindraCtrl {
 public:
  virtual ~IFindraCtrl() = default;
  virtual long StartSearch() = 0;                                   // [1]
  virtual long StopSearch() = 0;                                    // [2]
  virtual long GetDevCount() = 0;                                   // [4]
  virtual long GetDevInfo(long index, void* block, long size) = 0;  // [5]
  // The login fields of the block (164, 204) authenticate the change; empty
  // fields mean the factory login. The device's address fields are set from
  // the block's address, mask, gateway, DNS and DHCP fields. Blocks until
  // the device answers or the wait ends.
  virtual long SetDevNetInfo(long index, const void* block, long size) = 0;  // [6]
  // Kind 1 subnet mask, 2 gateway, 3 first DNS, 4 second DNS of this host.
  virtual std::string GetLocalNetParam(long kind) = 0;  // [9]
  // A free address of this host's subnet.
  virtual std::string GetAutoIpAddr() = 0;                                // [10]
  virtual long RestoreDev(long index, const void* block, long size) = 0;  // [12]
};

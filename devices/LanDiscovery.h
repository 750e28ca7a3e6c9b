#pragma once
// Adding the devices the LAN search found: reading the search's results in
// local-subnet-first order, picking those outside the local subnets, and
// appending a found device's records with their sessions and logins. The
// main window's automatic add and the settings page's batch add share it.
#include <list>

#include "core/NetProbe.h"
#include "core/Records.h"

class IFindraCtrl;

// Reads every result (last index first) into `out`: results whose address
// shares the first three octets with a local address go to the front, the
// others to the back, so local devices come first in result order.
void CollectFoundDevs(IFindraCtrl* search, DevInfoList& out, const IpSlot* local, int localCount);
// Appends each found record to `here` when it shares a local /24, else to
// `other`, in the order found.
void SplitFoundDevsBySubnet(const DevInfoList& found, DevInfoList& here, DevInfoList& other, const IpSlot* local,
                            int localCount);

// True when a listed record has the found device's DevName, DevId or IPAddr.
bool IsFoundDevListed(const DevInfo& found);

// Builds the records of one found device by its model (base: FoundDevBase
// plus login and group), gives each its PtzAddr, streams and device-control
// login and appends them; decoders go without streams or strategy. Returns
// the number of records appended; *decoder tells a decoder was added.
int AddFoundDevRecords(const DevInfo& base, bool* decoder);

// Appends the group "Decoder" (type 0) unless it exists; true when appended.
bool EnsureDecoderGroup();

#pragma once
// The rules of the device Modify button: whether the page still shows the
// record as it is (then only a rename or regroup happens), which other
// record the new values would duplicate, and the records that replace a
// changed device.
#include <vector>

#include "core/Records.h"
#include "devices/DevPageModel.h"

// True when the connection fields of the form equal the record's.
bool ModifyFormUnchanged(const DevForm& form, const DevInfo& record);

// 1545 when a record of another device has the new name, or the typed
// address and ports (recorders excepted); else 0. The device's own records
// (same DevId as `shown`) never count.
int CheckModifyDuplicates(const DevForm& form, const DevInfo& shown);
// 1545 when another record already has the new name of a rename.
int CheckRenameDuplicate(const DevForm& form, const DevInfo& shown);

// The type index the record is shown with (an NVR of the maker's protocol is 5).
int RecordTypeIndex(const DevInfo& record);

// The record(s) that replace a changed device, built from `base` (the live
// record being modified): DevId becomes the address, a DVS gives five
// streams named after the address, an ONVIF camera whose address changed
// loses its old service address so that it is looked up again.
std::vector<DevInfo> BuildRebuiltRecords(const DevInfo& base, const DevForm& form, const char* vendorNumber);

#pragma once
// The name the program's lists (the broadcast page, the record strategies)
// give a device record, as the device tree names it: a recorder's channel
// under the recorder's name ("Demo Recorder-Channel-1"), the recorder by its
// own name, anything else by its name. Texts are GBK, as the records hold them.
#include <string>

#include "core/Records.h"

namespace kavo {

// `devices`: the list the record belongs to, where its recorder's own record
// (channel 0) is found; without one the recorder's id stands for its name.
std::string DeviceListName(const DevInfo& dev, const DevInfoList& devices);

}  // namespace kavo

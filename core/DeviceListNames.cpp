#include "core/DeviceListNames.h"

#include <cstring>

namespace kavo {
namespace {

// The recorder's name as its tree node shows it: its own record's name, or its id.
std::string RecorderName(const DevInfo& channel, const DevInfoList& devices) {
  for (const DevInfo& d : devices)
    if (d.DevType == DEV_TYPE_NVR && d.CurNVRChannel == 0 && d.DevName[0] && std::strcmp(d.DevId, channel.DevId) == 0)
      return d.DevName;
  return channel.DevId;
}

}  // namespace

std::string DeviceListName(const DevInfo& dev, const DevInfoList& devices) {
  if (dev.DevType != DEV_TYPE_NVR || dev.CurNVRChannel == 0) return dev.DevName;
  return RecorderName(dev, devices) + "-" + dev.DevName;
}

}  // namespace kavo

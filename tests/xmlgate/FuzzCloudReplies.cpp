/*
 * Hands one fuzz input to both cloud reply parsers, the second of which applies it to an NVR
 * record and a two-entry list.
 */
#include <list>
#include <string>

#include "core/Records.h"
#include "devices/CloudDevState.h"
#include "sdk/cloud/CloudReply.h"
#include "tests/xmlgate/FuzzBodies.h"

namespace kavo::fuzz {

int CloudRepliesOne(const uint8_t* data, size_t size) {
  // The copy adds the closing null that c_str() below relies on.
  const std::string text(reinterpret_cast<const char*>(data), size);
  ParseCloudReply(text);
  DevInfo copy{};
  copy.DevType = DEV_TYPE_NVR;
  DevInfoList poll(2, copy);
  poll.back().CurNVRChannel = 1;
  ApplyCloudDevState(text.c_str(), copy, poll);
  return 0;
}

}  // namespace kavo::fuzz

#pragma once
// The one way a PTZ text reaches a device: a recorder channel's text names
// its channel, a peer-to-peer device takes it over each stream connection
// that renders, every other device over its device control.
#include <string>

#include "core/Records.h"

namespace live {

// "<channelid>N</channelid>\n" + text for a recorder channel (N is the
// channel index from 0), cut to 10239 characters; other devices' text as is.
std::string WrapForRecorderChannel(const DevInfo& dev, const std::string& text);

// Sends through the device control of `dev`, or, for a peer-to-peer device,
// over every rendering stream session of `record`. 0 when one send went out.
long SendPtzText(const DevInfo& dev, const DevInfo* record, const std::string& text);

}  // namespace live

#pragma once
// The stream a record request opens, by device type, connect mode and
// stream type. It differs from what a video window opens: a video server
// records the stream of its resolution whatever the strategy asks for, and
// an NVR channel reached otherwise than peer-to-peer records over vek.
#include "core/Records.h"
#include "live/StreamUrl.h"

// D: the device record found in the device list; R: the record the request
// names (an NVR channel's address, port and channel are R's). streamType 1
// main, 0 sub. Empty url and name when the combination has no stream.
StreamTarget RecordStreamTarget(const DevInfo& D, const DevInfo& R, int streamType);

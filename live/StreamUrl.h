#pragma once
// The stream address of a device by its connect mode and type: an url for
// the pull client, or (connect mode 2) a stream name reached through the
// device's serial number. ONVIF devices take the stream URI of their media
// profile instead; their caller does not use this.
#include <string>

#include "core/Records.h"

struct StreamTarget {
  bool bySerial = false;  // connect mode 2: AddStreamBySerial with `name`
  std::string url;        // at most 2047 characters
  std::string name;       // at most 9 characters
  // A plain RTSP camera's main stream, opened in place of its sub stream
  // when the camera has no such path (a camera with one stream).
  std::string fallbackUrl;
};

// suffix: "cif" for the sub stream, anything else (normally empty) the main stream.
StreamTarget BuildStreamUrl(const DevInfo& dev, const std::string& suffix);

// What the pull client's AddStream takes: the url, with its fallback line.
std::string PullUrlOf(const StreamTarget& target);

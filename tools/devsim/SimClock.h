#pragma once
// The clock request a device takes from the maintenance page: the local time
// of the sender ("yyyymmdd hh:mm:ss") and its zone as 720 plus the minutes
// east of UTC.
#include <cstdint>
#include <string>

// The UTC seconds the request names; false for a malformed time or zone.
bool DeviceSecondsFromSetTime(const std::string& time, const std::string& zone, int64_t* utcSeconds);

#pragma once
// The rules for record file names, which come from the disk (and, in a day
// answer, from peers) and so are untrusted: the first six characters HHMMSS,
// "-av" with audio or "-vv" video only, the stream digit before the
// extension, the extension exactly ".avi" or ".mp4".
#include <string>

namespace recsearch {

// Second of the day from a name's first six characters HHMMSS; false when
// they are not six ASCII digits.
bool ParseStartSecond(const std::string& name, int* second);

bool IsRecordName(const std::string& name);

// The media entry of the page: 0 video (every recording), 1 audio and
// video (no "-vv"), others pass.
bool PassesMedia(const std::string& name, int media);

// The stream entry: 1 main ("…1.avi"/"…1.mp4"), 2 sub ("…2.avi"/"…2.mp4",
// and "…0.mp4", as the MP4 recorder numbers its sub stream), 0 any.
bool PassesStream(const std::string& name, int stream);

// Marks a recording of `seconds` from `startSecond` on a 1440-letter map:
// its minutes rounded up, cut at the day's end. False, and nothing marked,
// when the start minute lies outside the day (or the map is not a day's).
bool MarkRecordMinutes(std::string* map, int startSecond, int seconds, char letter);

}  // namespace recsearch

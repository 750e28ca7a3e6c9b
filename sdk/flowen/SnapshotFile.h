#pragma once
// Snapshot files: the name the player gives a picture under the caller's
// prefix, and the writers of the three picture formats.
#include <QDateTime>

#include <string>

struct AVFrame;

namespace kavo {

// prefix is a folder (ending in '/' or '\\') or a folder and a name; the
// file is prefix + "yyyyMMddhhmmsszzz" (after '_' when the prefix names a
// file) + ".yuv" / ".jpg" / ".bmp". Empty for an unknown format.
std::string SnapshotPath(const std::string& prefixUtf8, long format, const QDateTime& when);

// Writes the whole picture; false (and no file left) when it could not.
// Raw YUV is planar 4:2:0: Y rows, then U, then V.
bool WriteSnapshot(const AVFrame* frame, long format, const std::string& pathUtf8);

}  // namespace kavo

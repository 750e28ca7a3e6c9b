#pragma once
// File operations with the guarantees the program's stored files need: a
// save either replaces the old file whole or leaves it untouched, and a
// rename never replaces a file that already exists.
#include <sys/types.h>

#include <string>

namespace kavo {

// Writes bytes to a temporary file beside path, flushes it to disk and
// renames it over path. The new file gets `mode`, or the old file's mode
// when keepMode is set and path exists. False (path untouched) on failure.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, mode_t mode = 0644, bool keepMode = true);

// Removes the temporary files that WriteFileAtomically and the key writer
// leave in the folder when the program is killed between the write and the
// rename ("<name>.tmp-XXXXXX", "<name>.new-XXXXXX"): whole copies of stored
// files, the encrypted device passwords among them. Call it only while no
// other writer can be at work there. The number removed.
int RemoveStaleTempFiles(const std::string& folder);

// Renames from to `to` unless `to` exists. False with errno set otherwise
// (EEXIST when `to` exists).
bool RenameNoReplace(const std::string& from, const std::string& to);

// "YYYYMMDD-HHMMSS" of the local time now.
std::string LocalTimeStamp();

// Moves a damaged file aside as "<path>.bad-YYYYMMDD-HHMMSS" (with "-2",
// "-3"... when that name is taken). Returns the new name, or "" on failure.
std::string MoveAside(const std::string& path);

}  // namespace kavo

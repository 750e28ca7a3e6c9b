#pragma once
// Record files that a full or failing disk cut short while they were being
// written. Their writers note each one as they let go of it; the recording
// scheduler finishes them (index and header, or the last whole fragment)
// as soon as their disk has room again, so that nobody meets a cut file
// while the program runs. Kept in memory only: a file still cut when the
// program ends is finished by the repair at the next start.
#include <string>
#include <vector>

namespace kavo {

// utf8Path: the file as its writer last named it.
void NoteCutRecordFile(const std::string& utf8Path);
// The files noted and not finished yet, in the order they were noted.
std::vector<std::string> CutRecordFiles();
// The file is finished (or gone): it is not offered again.
void ForgetCutRecordFile(const std::string& utf8Path);

}  // namespace kavo

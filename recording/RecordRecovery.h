#pragma once
// The start-up pass over the record folders: AVI files left open by a crash
// get their index and header, MP4 files left under "….mp4.tmp" are finished
// under their own name. Run before any recording starts, so no file it
// touches is still being written.
#include <string>
#include <vector>

#include "recording/StorageSpace.h"

namespace recording {

struct RecoveryCounts {
  int aviRepaired = 0;
  int mp4Finished = 0;
  int removed = 0;   // temporary files without one frame in them
  int unusable = 0;  // left as they are: nothing whole in them
  int failed = 0;
};

// Folder depth below a root that is searched ("Record/<device>/Local/<kind>/
// <year>/<month>/<day>" is 7).
constexpr int kMaxRecoveryDepth = 8;

// roots: folders in UTF-8; missing ones are skipped. Symbolic links are
// not followed. maxDepth: how many folder levels are searched (1: the
// roots' own files only).
RecoveryCounts RecoverRecordFolders(const std::vector<std::string>& utf8Roots, int maxDepth = kMaxRecoveryDepth);

// The operator's own recordings lie in day folders (eight digits, yyyymmdd)
// below a folder per camera, and for an NVR channel a folder per NVR above
// it: "<root>/<camera>/<day>/" or "<root>/<nvr>/<camera>/<day>/". A root
// may be a home folder with much else below it, so only such day folders
// are searched, and the root's own files.
RecoveryCounts RecoverOperatorRecordFolders(const std::vector<std::string>& utf8Roots);

// The files their writers noted as cut short by a full or failing disk
// (kavo::NoteCutRecordFile) are finished like those a crash left, each once
// its disk has room for it: while the program runs, not at its next start.
// A file that could not be finished is tried again at the next call. The
// number finished.
int FinishCutRecordFiles(IStorageSpace& space);

}  // namespace recording

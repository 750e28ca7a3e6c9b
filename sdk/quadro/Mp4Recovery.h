#pragma once
// Finishes MP4 record files left under their temporary name ("….mp4.tmp")
// by a crash or a kill: every whole fragment is copied into a plain MP4
// under the final name, and the temporary file goes. Nothing is decoded.
#include <string>

namespace quadro {

enum class Mp4Recovery {
  kNotNeeded,  // not a "….mp4.tmp" file
  kFinished,   // the final file is written, the temporary one removed
  kRemoved,    // a temporary file without one frame in it: removed
  kUnusable,   // not readable as MP4, or no frame in a file of its final name: left as it is
  kFailed,     // could not be read or the final file not written
};

// utf8Path: the temporary file. The final name is the path without ".tmp";
// an existing file of that name is never replaced (kFailed).
Mp4Recovery FinishTmpFile(const std::string& utf8Path);

// A file a full disk cut short, noted under its temporary name: finished
// like one a crash left, or, when it was given its final name meanwhile,
// rewritten in place as a plain MP4 of its whole fragments. kNotNeeded when
// it is under neither name any more.
Mp4Recovery FinishCutFile(const std::string& utf8Path);

}  // namespace quadro

#pragma once
// Finishes MP4 record files left under their temporary name ("….mp4.tmp")
// by a crash or a kill: every whole fragment is copied into a plain MP4
// under the final name, and the temporary file goes. Nothing is decoded.
#include <string>

namespace quadro {

enum class Mp4Recovery {
  kNotNeeded,  // not a "….mp4.tmp" file
  kFinished,   // the final file is written, the temporary one removed
  kUnusable,   // no whole video or audio frame in it: left as it is
  kFailed,     // could not be read or the final file not written
};

// utf8Path: the temporary file. The final name is the path without ".tmp";
// an existing file of that name is never replaced (kFailed).
Mp4Recovery FinishTmpFile(const std::string& utf8Path);

}  // namespace quadro

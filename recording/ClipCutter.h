#pragma once
// Cutting whole seconds out of an AVI record file into a new one: the
// clip runs from the key frame that starts the first second up to and
// including the key frame that starts the last one. The dialog that asks
// for the range (CCropDlg) only gathers what is below.
#include <ctime>
#include <string>

namespace clipcut {

// "%02d:%02d:%02d" of a length in seconds (hours not wrapped).
std::string LengthText(int seconds);

// The range asked for, pulled into a file of `length` seconds: a start at
// or past the end becomes the last second, an end past it the length.
struct Range {
  int start = 0;
  int end = 0;
  bool empty() const { return start >= end; }
};
Range ClampRange(int startSecond, int endSecond, int length);

// "crop_%d%02d%02d_%02d%02d%02d.avi" of a local time.
std::string ClipName(const std::tm& localTime);
// The folder and the name, with one '/' between them.
std::string ClipPath(const std::string& folder, const std::string& name);
// The folder of a file path, up to and including its last '/' ("" when
// it has none).
std::string FolderOf(const std::string& path);

enum class Result { Done, SourceRefused, ClipRefused };

// Copies the chunks of seconds range.start..range.end of `source` into a
// clip at `clipPath` (an existing file of that name is replaced). A clip
// that could not be completed (a write or its close failed, the source
// broke off or gave no frame) is removed: SourceRefused when the source
// gave nothing to cut, ClipRefused when the clip could not be written.
Result CutClip(const std::string& source, Range range, const std::string& clipPath);

}  // namespace clipcut

/*
 * Finishes AVI and MP4 record files that were never closed properly, by two routes. The start-up
 * passes walk folders, give each regular file to RecoverOne, which picks the repair by extension,
 * and gather the outcomes in one RecoveryCounts that is logged at the end. FinishCutRecordFiles
 * works through a list of noted files instead, looks at the free room first and strikes a file off
 * once it is settled. Paths are UTF-8 here and become GBK for the AVI repair and the free-space
 * query.
 */
#include "recording/RecordRecovery.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/CutRecordFiles.h"
#include "sdk/avi/AviRecovery.h"
#include "sdk/quadro/Mp4Recovery.h"
#include "sys/SysLog.h"
#include "sys/TextCodec.h"

namespace recording {
namespace fs = std::filesystem;
namespace {

bool EndsWith(const std::string& s, const char* suffix) {
  const std::string x(suffix);
  return s.size() > x.size() && s.compare(s.size() - x.size(), x.size(), x) == 0;
}

// Other extensions are left alone, a plain ".mp4" among them. A file that needs nothing raises no
// count, so a pass over sound files logs nothing.
void RecoverOne(const std::string& utf8, RecoveryCounts& n) {
  if (EndsWith(utf8, ".avi")) {
    switch (avi::RecoverAviFile(kavo::Utf8ToGbk(utf8))) {
      case avi::Recovery::kRepaired:
        ++n.aviRepaired;
        kavo::SysLog(4, "Recording: an AVI file left open was finished (index and header rebuilt)");
        break;
      case avi::Recovery::kUnusable: ++n.unusable; break;
      case avi::Recovery::kFailed: ++n.failed; break;
      case avi::Recovery::kNotNeeded: break;
    }
  } else if (EndsWith(utf8, ".mp4.tmp")) {
    switch (quadro::FinishTmpFile(utf8)) {
      case quadro::Mp4Recovery::kFinished: ++n.mp4Finished; break;
      case quadro::Mp4Recovery::kRemoved: ++n.removed; break;
      case quadro::Mp4Recovery::kUnusable: ++n.unusable; break;
      case quadro::Mp4Recovery::kFailed: ++n.failed; break;
      case quadro::Mp4Recovery::kNotNeeded: break;
    }
  }
}

bool IsFolder(const fs::path& p) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link to a folder is not taken for a folder.
  return fs::is_directory(fs::symlink_status(p, ec));
}

// The files of a folder and of the folders below it, to maxDepth levels.
void RecoverBelow(const fs::path& root, int maxDepth, RecoveryCounts& n) {
  std::error_code ec;
  if (!IsFolder(root)) return;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  // An error while walking ends the walk of this root without an exception; what was counted so
  // far stays.
  for (; !ec && it != end; it.increment(ec)) {
    // Entries right below the root have depth 0, so maxDepth 1 enters no subfolder. This must come
    // before the file test, because folders leave the loop body there.
    if (it.depth() + 1 >= maxDepth) it.disable_recursion_pending();
    std::error_code sec;
    // is_regular_file follows links, hence the second test.
    if (!it->is_regular_file(sec) || it->is_symlink(sec)) continue;
    RecoverOne(it->path().u8string(), n);
  }
}

bool IsDayFolderName(const std::string& name) {
  // Only the shape is tested, not the date: "99999999" passes too.
  return name.size() == 8 && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The folders right below a folder, symbolic links not followed.
std::vector<fs::path> Subfolders(const fs::path& folder) {
  // Gathered in full before returning, so this listing is closed by the time the caller repairs
  // files below.
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec))
    if (IsFolder(it->path())) out.push_back(it->path());
  return out;
}

// Day folders `levels` folders below the root (1: <root>/<x>/<day>).
void RecoverDayFolders(const fs::path& folder, int levels, RecoveryCounts& n) {
  // With levels 1 the first call goes into each <x>, and the call with levels 0 tests the names of
  // the folders in it. At level 0 a folder that is not named like a day is dropped with all below
  // it, and of a day folder just its own files are searched.
  for (const fs::path& sub : Subfolders(folder)) {
    if (levels == 0) {
      if (IsDayFolderName(sub.filename().u8string())) RecoverBelow(sub, 1, n);
    } else {
      RecoverDayFolders(sub, levels - 1, n);
    }
  }
}

void LogCounts(const RecoveryCounts& n) {
  if (n.aviRepaired || n.mp4Finished || n.removed || n.unusable || n.failed)
    kavo::SysLog(4,
                 "Recording: start-up recovery: %d AVI repaired, %d MP4 finished, %d empty removed, %d unusable, %d "
                 "failed",
                 n.aviRepaired, n.mp4Finished, n.removed, n.unusable, n.failed);
}

// The name a cut file has now: an MP4 file may have been given its final
// name since it was noted. Empty when it is gone.
std::string CutFileNow(const std::string& noted) {
  std::error_code ec;
  if (fs::exists(fs::u8path(noted), ec)) return noted;
  if (EndsWith(noted, ".mp4.tmp")) {
    // Drops ".tmp": "a.mp4.tmp" becomes "a.mp4".
    const std::string final = noted.substr(0, noted.size() - 4);
    if (fs::exists(fs::u8path(final), ec)) return final;
  }
  return std::string();
}

// The room finishing needs: the index of an AVI file is written in place,
// an MP4 file is copied whole.
uint64_t RoomToFinish(const std::string& utf8) {
  std::error_code ec;
  // When file_size fails its value is the largest possible number, so the sum below uses 0
  // instead; otherwise it would wrap around.
  const uint64_t size = EndsWith(utf8, ".avi") ? 0 : uint64_t(fs::file_size(fs::u8path(utf8), ec));
  return kRecordResumeFreeBytes + (ec ? 0 : size);
}

}  // namespace

int FinishCutRecordFiles(IStorageSpace& space) {
  int finished = 0;
  for (const std::string& noted : kavo::CutRecordFiles()) {
    const std::string now = CutFileNow(noted);
    if (now.empty()) {
      // The file is gone under both names, so there is nothing left to try.
      kavo::ForgetCutRecordFile(noted);
      continue;
    }
    const std::string folder = fs::u8path(now).parent_path().u8string();
    // Free room is asked for the folder of the file, since the noted files may lie on different
    // disks. No answer is treated like no room: the file stays noted.
    const std::optional<uint64_t> free = space.FreeBytes(kavo::Utf8ToGbk(folder));
    if (!free || *free < RoomToFinish(now)) continue;  // tried again once there is room
    bool done = true;
    if (EndsWith(now, ".avi")) {
      const avi::Recovery r = avi::RecoverAviFile(kavo::Utf8ToGbk(now));
      // A failure alone keeps the file on the list. An unusable file, or one that needs nothing,
      // is settled too, as another try would end the same way, but it does not count as finished.
      done = r != avi::Recovery::kFailed;
      if (r == avi::Recovery::kRepaired) ++finished;
    } else {
      const quadro::Mp4Recovery r = quadro::FinishCutFile(noted);
      done = r != quadro::Mp4Recovery::kFailed;
      if (r == quadro::Mp4Recovery::kFinished) ++finished;
    }
    if (!done) continue;
    // Struck off under the noted name, which is the list's own even when the file is now found
    // under its final name.
    kavo::ForgetCutRecordFile(noted);
    kavo::SysLog(4, "Recording: a record file the disk cut short is finished: %s", now.c_str());
  }
  return finished;
}

RecoveryCounts RecoverRecordFolders(const std::vector<std::string>& utf8Roots, int maxDepth) {
  RecoveryCounts n;
  for (const std::string& root : utf8Roots)
    if (!root.empty()) RecoverBelow(fs::u8path(root), maxDepth, n);
  LogCounts(n);
  return n;
}

RecoveryCounts RecoverOperatorRecordFolders(const std::vector<std::string>& utf8Roots) {
  RecoveryCounts n;
  for (const std::string& root : utf8Roots) {
    // A root that is itself a symbolic link is passed over, like a missing one.
    if (root.empty() || !IsFolder(fs::u8path(root))) continue;
    const fs::path top = fs::u8path(root);
    RecoverBelow(top, 1, n);
    RecoverDayFolders(top, 1, n);  // <camera>/<day>
    RecoverDayFolders(top, 2, n);  // <nvr>/<camera>/<day>
  }
  LogCounts(n);
  return n;
}

}  // namespace recording

#include "recording/RecordRecovery.h"

#include <filesystem>
#include <system_error>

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
      case quadro::Mp4Recovery::kUnusable: ++n.unusable; break;
      case quadro::Mp4Recovery::kFailed: ++n.failed; break;
      case quadro::Mp4Recovery::kNotNeeded: break;
    }
  }
}

}  // namespace

RecoveryCounts RecoverRecordFolders(const std::vector<std::string>& utf8Roots, int maxDepth) {
  RecoveryCounts n;
  for (const std::string& root : utf8Roots) {
    std::error_code ec;
    if (root.empty() || !fs::is_directory(fs::u8path(root), ec)) continue;
    fs::recursive_directory_iterator it(fs::u8path(root), fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      if (it.depth() + 1 >= maxDepth) it.disable_recursion_pending();
      std::error_code sec;
      if (!it->is_regular_file(sec) || it->is_symlink(sec)) continue;
      RecoverOne(it->path().u8string(), n);
    }
  }
  if (n.aviRepaired || n.mp4Finished || n.unusable || n.failed)
    kavo::SysLog(4, "Recording: start-up recovery: %d AVI repaired, %d MP4 finished, %d unusable, %d failed",
                 n.aviRepaired, n.mp4Finished, n.unusable, n.failed);
  return n;
}

}  // namespace recording

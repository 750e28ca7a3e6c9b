/*
 * Searches the local record tree for a peer and decides whether a file a peer names may be read. A
 * search has two stages: PlanLocalSearch copies the folders to visit out of the shared strategy
 * and device lists, then RunLocalSearch works from that copy and the disk alone, so the lock is
 * needed only for the first. The file check goes the other way, from a path back to the roots the
 * same plan yields, and applies the folder and name rules of the search. Failures on disk make a
 * folder or file drop out of the result; they are not reported to the caller.
 */
#include "platform/ServedRecords.h"

#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "recording/LocalRecSearch.h"
#include "recording/RecordDayFolders.h"
#include "recording/RecordPaths.h"

namespace kavo::serving {

namespace fs = std::filesystem;

MediaFilter MediaFromPeer(int code) {
  if (code == 3 || code == 2) return MediaFilter::VideoOnly;
  return code == 1 ? MediaFilter::AudioVideo : MediaFilter::Any;
}

StreamFilter StreamFromPeer(int code) {
  if (code == 1) return StreamFilter::MainOnly;
  return code == 0 ? StreamFilter::SubOnly : StreamFilter::All;
}

int RecTypeFromPeer(int code) { return code >= 1 && code <= 4 ? code - 1 : 0; }

int64_t SizeLimitFromPeer(int64_t value) { return value == -2 ? -1 : value; }

// Leaves `out` untouched unless the whole text is accepted.
bool ParsePeerTime(const char* text, std::tm& out) {
  if (!text) return false;
  int y, mo, d, h, mi, s;
  char sep1, sep2, tail;
  // The ninth conversion exists only to catch trailing text: "2024-05-01 08:00:00" converts eight
  // values and passes, while one more character makes it nine and is refused.
  if (std::sscanf(text, "%4d%c%2d%c%2d %2d:%2d:%2d%c", &y, &sep1, &mo, &sep2, &d, &h, &mi, &s, &tail) != 8)
    return false;
  if (sep1 != sep2 || (sep1 != '-' && sep1 != '/')) return false;
  // The fields can come out negative, since %2d also reads "-1"; hence the lower bounds on hour,
  // minute and second.
  if (y < 1970 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 ||
      s < 0)
    return false;
  out = {};
  out.tm_year = y - 1900;
  out.tm_mon = mo - 1;
  out.tm_mday = d;
  out.tm_hour = h;
  out.tm_min = mi;
  out.tm_sec = s;
  return true;
}

namespace {

// A date and time as one comparable number (local, no time zone involved).
int64_t Stamp(int y, int mo, int d, int h, int mi, int s) {
  // Each factor exceeds the largest value of the part it makes room for (month 12 < 13, day 31 <
  // 32), so later times always give larger numbers. January 31 and February 1 give 63 and 65 for
  // month and day: the order holds, but a difference of two stamps is not a number of seconds.
  return ((((int64_t(y) * 13 + mo) * 32 + d) * 24 + h) * 60 + mi) * 60 + s;
}
int64_t Stamp(const std::tm& t) {
  return Stamp(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Time and size bounds are inclusive, and a size bound of -1 is not applied. The media filters
// reject the opposite marker instead of requiring their own, so a name with neither "-av" nor
// "-vv" passes both; the stream filters do require their digit before ".avi".
bool Accepts(const SearchCriteria& c, const std::string& name, uint64_t size, int64_t fileStamp, int64_t from,
             int64_t to) {
  if (!EndsWith(name, ".avi")) return false;
  if (fileStamp < from || fileStamp > to) return false;
  if (c.minSize != -1 && size < static_cast<uint64_t>(c.minSize)) return false;
  if (c.maxSize != -1 && size > static_cast<uint64_t>(c.maxSize)) return false;
  if (c.media == MediaFilter::VideoOnly && name.find("-av") != std::string::npos) return false;
  if (c.media == MediaFilter::AudioVideo && name.find("-vv") != std::string::npos) return false;
  if (c.stream == StreamFilter::MainOnly && !EndsWith(name, "1.avi")) return false;
  if (c.stream == StreamFilter::SubOnly && !EndsWith(name, "2.avi")) return false;
  return true;
}

// One day folder, in the order the file system lists it.
void FindRecFile(const std::string& folder, int y, int mo, int d, const SearchCriteria& c, int64_t from, int64_t to,
                 std::vector<FoundFile>& out) {
  // The error_code overloads keep a folder that is missing or vanishes during the walk from
  // throwing; the walk just ends.
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // Kept apart from `ec`, so a file that cannot be examined is skipped without ending the loop.
    std::error_code stat;
    // The recorder writes plain files; a link may lead out of the tree.
    if (it->is_symlink(stat) || !it->is_regular_file(stat)) continue;
    const std::string name = it->path().filename().string();
    int second = 0;
    if (!recsearch::ParseStartSecond(name, &second) || second >= 86400) continue;
    const uint64_t size = it->file_size(stat);
    if (stat) continue;
    // The name holds only the time of day and the folder supplies the date: second 45296 becomes
    // 12:34:56 of that day.
    if (!Accepts(c, name, size, Stamp(y, mo, d, second / 3600, second / 60 % 60, second % 60), from, to)) continue;
    out.push_back({it->path().string(), size});
    WriteLog(6, "FindRecFile: %s, nDay=%d", it->path().string().c_str(), d);
  }
}

}  // namespace

// The plan holds copies of the texts, so it stays valid after the lock is released and the
// strategies change. It may name the same folder twice when strategies share a storage path;
// RunLocalSearch sorts that out. Unused storage paths are empty and are left out.
std::vector<SearchFolder> PlanLocalSearch(const std::list<RecSchemeInfo*>& schemes, const SearchCriteria& c) {
  std::vector<SearchFolder> plan;
  for (const RecSchemeInfo* scheme : schemes)
    for (const DevInfo& dev : scheme->lstDevInfo) {
      if (c.address != dev.IPAddr) continue;
      for (const char* storage : {scheme->StoragePath1, scheme->StoragePath2, scheme->StoragePath3})
        if (storage[0]) plan.push_back({storage, RecordDeviceFolder(dev, g_lstDevInfo)});
    }
  return plan;
}

namespace {}  // namespace

std::vector<FoundFile> RunLocalSearch(const std::vector<SearchFolder>& plan, const SearchCriteria& c,
                                      const std::atomic<bool>* cancel) {
  std::vector<FoundFile> found;
  const int64_t from = Stamp(c.start), to = Stamp(c.end);
  if (from > to) return found;
  // A folder two strategies share is read once.
  std::set<std::string> seen;
  for (const SearchFolder& where : plan)
    for (int type = 0; type < 3; ++type) {
      // Record types count from 1 and the folder table from 0, so type 2 reads only
      // kTypeFolders[1]; 0 reads all three.
      if (c.recType != 0 && c.recType != type + 1) continue;
      // Names are the program's GBK; the disk's are UTF-8.
      const fs::path typeRoot = RecordFsPath(
          RecordTypeRoot(where.storage, where.deviceFolder, recsearch::kTypeFolders[type]));
      // Days are chosen whole here; the stamps passed to FindRecFile then trim the first and last
      // day to the exact times.
      const int first = recsearch::DayKey(c.start.tm_year + 1900, c.start.tm_mon + 1, c.start.tm_mday);
      const int last = recsearch::DayKey(c.end.tm_year + 1900, c.end.tm_mon + 1, c.end.tm_mday);
      for (const recsearch::RecordDay& day : recsearch::RecordDaysBetween(typeRoot, first, last)) {
        // A cancelled search drops what it has found so far, so a partial list is never mistaken
        // for a full one.
        if (cancel && *cancel) return {};
        if (seen.insert(day.path.string()).second)
          FindRecFile(day.path.string(), day.year, day.month, day.day, c, from, to, found);
      }
    }
  return found;
}

std::vector<FoundFile> SearchLocalRecFile(const std::list<RecSchemeInfo*>& schemes, const SearchCriteria& c) {
  return RunLocalSearch(PlanLocalSearch(schemes, c), c);
}

// All or nothing: with a limit of 10, two entries of 5 characters pass, and a third empties the
// whole text instead of cutting it off in the middle of a path.
std::string FileListText(const std::vector<FoundFile>& files, size_t limit) {
  std::string text;
  for (const FoundFile& f : files) {
    char size[32];
    std::snprintf(size, sizeof size, "%" PRIu64, f.size);
    text += f.path + "?" + size + "|";
    if (text.size() > limit) return {};
  }
  return text;
}

std::string DeviceRecordQuery(const SearchCriteria& c, int page) {
  auto attr = [](const char* name, const std::string& value) { return std::string(name) + "=\"" + value + "\""; };
  auto time = [](const std::tm& t) {
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d %H:%M:%S", &t);
    return std::string(text);
  };
  static const char* const kModes[] = {"SCHEDULE", "ALARM", "MOTION"};
  const char* media = c.media == MediaFilter::VideoOnly    ? "VIDEO"
                      : c.media == MediaFilter::AudioVideo ? "AUDIOVIDEO"
                                                           : "PICTURE";
  // The device numbers its streams 1 main, 2 sub.
  const int stream = c.stream == StreamFilter::MainOnly ? 1 : c.stream == StreamFilter::SubOnly ? 2 : 0;
  // The order of the pieces is their order in the text. RecordMode and StreamIndex are left empty
  // when the search does not narrow them, while the sizes are sent even when they are -1.
  const std::string pieces[] = {
      c.recType >= 1 && c.recType <= 3 ? attr("RecordMode", kModes[c.recType - 1]) : std::string(),
      attr("StartTime", time(c.start)),
      attr("EndTime", time(c.end)),
      attr("MediaType", media),
      stream ? attr("StreamIndex", std::to_string(stream)) : std::string(),
      attr("MinSize", std::to_string(c.minSize)),
      attr("MaxSize", std::to_string(c.maxSize)),
      attr("Page", std::to_string(page)),
      "/>",
  };
  std::string text = "<REQUEST_PARAM";
  for (const std::string& piece : pieces) text += "\t\t\t\t   " + piece;
  return text;
}

std::vector<std::string> RecordRoots(const std::list<RecSchemeInfo*>& schemes, const std::string& address) {
  std::vector<std::string> roots;
  // Planning looks only at the address, so the other criteria can keep their defaults.
  for (const SearchFolder& where : PlanLocalSearch(schemes, SearchCriteria{address})) {
    // "<storage>/Record/<device folder>/Local" holds the type folders.
    const fs::path local = RecordFsPath(RecordTypeRoot(where.storage, where.deviceFolder, "")).parent_path();
    // Resolved here because ConfineToRecordFiles compares against resolved paths; a storage path
    // that itself runs through a link would otherwise never match. A root that does not exist is
    // skipped.
    char* real = realpath(local.c_str(), nullptr);
    if (!real) continue;
    // The closing slash makes the prefix test stop at a whole folder name: "/rec/Local/" does not
    // match "/rec/Local2/a.avi".
    roots.push_back(std::string(real) + "/");
    std::free(real);
  }
  return roots;
}

namespace {

// "<type>/<year>/<month>/<day>/<record name>" below a device's root: a
// file the search itself could list, not merely one that lies in the tree.
bool IsListableRecord(const std::string& belowRoot) {
  std::vector<std::string> parts;
  for (const fs::path& part : fs::path(belowRoot)) parts.push_back(part.string());
  // Exactly five parts, so a file lying higher or deeper in the tree is refused.
  if (parts.size() != 5) return false;
  if (std::find(std::begin(recsearch::kTypeFolders), std::end(recsearch::kTypeFolders), parts[0]) ==
      std::end(recsearch::kTypeFolders))
    return false;
  if (recsearch::RecordFolderNumber(parts[1]) < 0 || recsearch::RecordFolderNumber(parts[2]) < 1 ||
      recsearch::RecordFolderNumber(parts[2]) > 12 || recsearch::RecordFolderNumber(parts[3]) < 1 ||
      recsearch::RecordFolderNumber(parts[3]) > 31)
    return false;
  int second = 0;
  return EndsWith(parts[4], ".avi") && recsearch::ParseStartSecond(parts[4], &second) && second < 86400;
}

}  // namespace

// An empty list of roots refuses every path.
std::string ConfineToRecordFiles(const std::string& requested, const std::vector<std::string>& roots) {
  if (requested.empty() || requested[0] != '/') return {};
  for (const fs::path& part : fs::path(requested))
    if (part == "..") return {};
  // Links are resolved before the comparison with the roots, so the test applies to where the file
  // really lies and not to how the peer spelled it.
  char* real = realpath(requested.c_str(), nullptr);
  if (!real) return {};
  const std::string resolved = real;
  std::free(real);
  struct stat st {};
  if (::stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  // The result is the resolved path, the one that was tested, and not the peer's text.
  for (const std::string& root : roots)
    if (resolved.compare(0, root.size(), root) == 0 && IsListableRecord(resolved.substr(root.size()))) return resolved;
  return {};
}

}  // namespace kavo::serving

#pragma once
// What a relay peer may read of this client's local recordings: the search
// by file over the record tree, and the check that a file a peer names is
// one of the named device's record files. Peers are outside input: their
// paths are resolved and confined, their times parsed strictly, and a
// search walks every strategy once per distinct folder.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <list>
#include <string>
#include <vector>

#include "core/Records.h"

namespace kavo::serving {

// The request's codes, one table for both ends: the asking page sends
// stream 2 all, 1 main, 0 sub, and media 3 video, 1 audio and video.
enum class MediaFilter { VideoOnly, AudioVideo, Any };
enum class StreamFilter { All, MainOnly, SubOnly };
MediaFilter MediaFromPeer(int code);    // 3 or 2: video only; 1: audio and video; else any
StreamFilter StreamFromPeer(int code);  // 1 main, 0 sub, anything else all
// Record type 1..4 to 0 any, 1 schedule, 2 input alarm, 3 motion; others any.
int RecTypeFromPeer(int code);
// -1 and -2 mean no limit.
int64_t SizeLimitFromPeer(int64_t value);
// "YYYY-MM-DD hh:mm:ss" (also with '/' between the date's parts) as local time.
bool ParsePeerTime(const char* text, std::tm& out);

struct SearchCriteria {
  std::string address;  // the device's IPAddr
  MediaFilter media = MediaFilter::Any;
  StreamFilter stream = StreamFilter::All;
  int recType = 0;
  std::tm start{}, end{};
  int64_t minSize = -1, maxSize = -1;
};

struct FoundFile {
  std::string path;
  uint64_t size = 0;
};

// Where a local search looks: every storage path of every strategy that
// lists a device of the address, with that device's folder, in strategy,
// device and storage-path order. Reads the strategies: call under g_csDevInfo.
struct SearchFolder {
  std::string storage;
  std::string deviceFolder;
};
std::vector<SearchFolder> PlanLocalSearch(const std::list<RecSchemeInfo*>& schemes, const SearchCriteria& criteria);

// The record files of the planned folders between start and end (file
// start times, inclusive), in plan, type, day and folder order, each once.
// Only day folders that exist are visited, so the range may span any number
// of years. Touches only the disk (no lock); a set `cancel` ends it early
// with nothing found.
std::vector<FoundFile> RunLocalSearch(const std::vector<SearchFolder>& plan, const SearchCriteria& criteria,
                                      const std::atomic<bool>* cancel = nullptr);
// Both in one (under g_csDevInfo).
std::vector<FoundFile> SearchLocalRecFile(const std::list<RecSchemeInfo*>& schemes, const SearchCriteria& criteria);
// "path?size|" for every file; empty when the text would pass the limit.
std::string FileListText(const std::vector<FoundFile>& files, size_t limit);

// The query a device gets for a peer's search of its own recordings:
// "<REQUEST_PARAM", each attribute (an empty one keeps its place) and "/>"
// after four tabs and three blanks; times as "%Y%m%d %H:%M:%S".
std::string DeviceRecordQuery(const SearchCriteria& criteria, int page);

// The roots of the address's recordings ("<storage>/Record/<device
// folder>/Local/"), resolved, of every strategy that lists a device of it.
std::vector<std::string> RecordRoots(const std::list<RecSchemeInfo*>& schemes, const std::string& address);
// The real path of `requested` when it is a record file the search lists
// below one of the roots ("<type>/<y>/<m>/<d>/HHMMSS….avi", a regular
// file); empty (refused) for a relative path, a ".." component, a link that
// leads out, a missing file, another device's file, any other file of the
// tree or anything else outside.
std::string ConfineToRecordFiles(const std::string& requested, const std::vector<std::string>& roots);

}  // namespace kavo::serving

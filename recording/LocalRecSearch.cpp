#include "recording/LocalRecSearch.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "recording/RecordDayFolders.h"
#include "recording/RecordPaths.h"
#include "sdk/avi/AviRecovery.h"
#include "sdk/avi/CReadAviFile.h"
#include "sdk/quadro/CMP4Writer.h"
#include "sys/TextCodec.h"

namespace fs = std::filesystem;

namespace recsearch {

const char* const kTypeFolders[3] = {"Schedule", "IO", "Motion"};

namespace {

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

std::string_view BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
}

// What a search needs of one strategy, copied under the lock.
struct StrategyView {
  std::vector<std::string> storagePaths;  // the non-empty ones, in order 1, 2, 3
  std::vector<DevInfo> devices;
  std::vector<std::string> folders;  // each device's record folder
};

std::vector<StrategyView> SnapshotStrategies() {
  std::vector<StrategyView> out;
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  for (const RecSchemeInfo* s : g_lstRecSchemeInfo) {
    if (!s) continue;
    StrategyView v;
    for (const char* p : {s->StoragePath1, s->StoragePath2, s->StoragePath3})
      if (p[0]) v.storagePaths.emplace_back(p, strnlen(p, sizeof s->StoragePath1));
    v.devices.assign(s->lstDevInfo.begin(), s->lstDevInfo.end());
    for (const DevInfo& d : v.devices) v.folders.push_back(RecordDeviceFolder(d, g_lstDevInfo));
    out.push_back(std::move(v));
  }
  return out;
}

bool SameText(const char* a, const char* b, size_t n) { return std::strncmp(a, b, n) == 0; }

// The listed device stands for the selected one in a by-file search.
bool MatchesByFile(const DevInfo& listed, const DevInfo& dev) {
  if (listed.DevType != DEV_TYPE_NVR) return IsSameDevice(listed, dev);
  return SameText(listed.IPAddr, dev.IPAddr, sizeof dev.IPAddr) && listed.CurNVRChannel == dev.CurNVRChannel;
}

// The listed device is the day's device: by its id and name when the day
// names them (devices of one address, devices of one name), else by serial
// when both have one (two streams of one server share an address), else by
// address.
bool MatchesDay(const DevInfo& listed, const _REC_DAY_INFO& day) {
  if (!day.devName.empty()) return IsSameDevice(listed, day.devName.c_str(), day.devId.c_str());
  const std::string sn(listed.DevSN, strnlen(listed.DevSN, sizeof listed.DevSN));
  if (!sn.empty() && !day.serial.empty()) return sn == day.serial;
  const std::string ip(listed.IPAddr, strnlen(listed.IPAddr, sizeof listed.IPAddr));
  return !ip.empty() && ip == day.ipAddr;
}

// The day's channel is this listed device's. A multi-channel video server
// is told by its name's last digit and an NVR channel by its number; other
// devices have one channel and always match.
bool MatchesDayChannel(const DevInfo& listed, const _REC_DAY_INFO& day) {
  if (listed.DevType == DEV_TYPE_DVS) return LastDigitChannel(listed.DevName) == day.channel;
  if (listed.DevType == DEV_TYPE_NVR) return listed.CurNVRChannel == day.channel;
  return true;
}

// A file's name and path in the program's text; false for a name the
// recorder cannot have written (not valid UTF-8 on disk). Record names are
// ASCII, which reads the same in both.
bool ProgramNames(const std::string& folder, const fs::directory_entry& entry, std::string* name, std::string* path) {
  const std::string disk = entry.path().filename().native();
  const bool ascii = std::all_of(disk.begin(), disk.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) *name = disk;
  else if (!kavo::Utf8ToGbk(disk, *name)) return false;
  *path = folder + "/" + *name;
  return true;
}

}  // namespace

int LastDigitChannel(const char* name) {
  const size_t n = name ? std::strlen(name) : 0;
  if (n == 0) return 0;
  const char c = name[n - 1];
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

std::vector<fs::directory_entry> SortedFiles(const fs::path& folder) {
  std::vector<fs::directory_entry> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (it->is_regular_file(typeEc)) out.push_back(*it);
  }
  std::sort(out.begin(), out.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
    return a.path().filename().native() < b.path().filename().native();
  });
  return out;
}

void FindRecFile(const std::string& folder, int edge, int dayOfMonth, const RecFileCriteria& c,
                 std::vector<_REC_FILE_INFO>* rows) {
  // Without a size filter no file's size is read here: the page reads the
  // sizes of the rows it shows.
  const bool sized = c.minSize != -1 || c.maxSize != -1;
  size_t taken = 0;
  for (const fs::directory_entry& entry : SortedFiles(RecordFsPath(folder))) {
    std::string name, path;
    if (!ProgramNames(folder, entry, &name, &path) || !IsRecordName(name)) continue;
    if (edge != kMiddleDay) {
      int second = 0;
      if (!ParseStartSecond(name, &second)) continue;
      if ((edge & kFirstDay) && second < c.startSecond) continue;
      if ((edge & kLastDay) && second > c.endSecond) continue;
    }
    if (!PassesMedia(name, c.media) || !PassesStream(name, c.stream)) continue;
    std::string length;
    if (sized) {
      std::error_code ec;
      const uintmax_t size = entry.file_size(ec);
      if (ec) continue;
      if (c.minSize != -1 && size < static_cast<uintmax_t>(std::max<int64_t>(c.minSize, 0))) continue;
      if (c.maxSize != -1 && (c.maxSize < 0 || size > static_cast<uintmax_t>(c.maxSize))) continue;
      length = std::to_string(static_cast<uint64_t>(size));
    }
    rows->push_back({std::move(path), std::move(length)});
    ++taken;
  }
  if (taken) WriteLog(6, "FindRecFile: %s, nDay=%d, %zu files", folder.c_str(), dayOfMonth, taken);
}

void FillFileLength(_REC_FILE_INFO* row) {
  if (!row || !row->FileLength.empty()) return;
  std::error_code ec;
  const uintmax_t size = fs::file_size(RecordFsPath(row->FilePath), ec);
  row->FileLength = ec ? "0" : std::to_string(static_cast<uint64_t>(size));
}

int SearchLocalRecFile(const DevInfo& dev, const RecFileCriteria& c, std::vector<_REC_FILE_INFO>* rows,
                       const std::atomic<bool>* cancel) {
  const bool wrongRange = c.startDate > c.endDate || (c.startDate == c.endDate && c.startSecond > c.endSecond);
  if (wrongRange || !c.startDate.isValid() || !c.endDate.isValid()) return 491;
  rows->clear();
  std::vector<const char*> types;
  if (c.recType >= 1 && c.recType <= 3) types.push_back(kTypeFolders[c.recType - 1]);
  else types.assign(std::begin(kTypeFolders), std::end(kTypeFolders));
  const int first = DayKey(c.startDate.year(), c.startDate.month(), c.startDate.day());
  const int last = DayKey(c.endDate.year(), c.endDate.month(), c.endDate.day());
  for (const StrategyView& s : SnapshotStrategies()) {
    bool matched = false;
    for (size_t i = 0; i < s.devices.size(); ++i) {
      const DevInfo& listed = s.devices[i];
      if (!MatchesByFile(listed, dev)) continue;
      matched = true;
      const std::string& folder = s.folders[i];
      // Day by day as the tree holds them, each storage's types in turn.
      std::vector<std::pair<int, std::string>> days;
      for (const std::string& storage : s.storagePaths)
        for (const char* type : types)
          for (const RecordDay& d : RecordDaysBetween(RecordFsPath(RecordTypeRoot(storage, folder, type)), first, last))
            days.emplace_back(DayKey(d.year, d.month, d.day),
                              RecordDayFolder(storage, folder, type, d.year, d.month, d.day));
      std::stable_sort(days.begin(), days.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [key, dayFolder] : days) {
        if (cancel && *cancel) return -1;
        const int edge = (key == first ? kFirstDay : 0) | (key == last ? kLastDay : 0);
        FindRecFile(dayFolder, edge, key % 100, c, rows);
      }
      if (listed.DevType != DEV_TYPE_DVS) break;
    }
    if (matched) return 0;
  }
  return 492;
}

int GetAviFileSeconds(const std::string& path) {
  CReadAviFile file;
  if (file.Open(path)) {
    const int seconds = file.GetTotalSeconds();
    file.Close();
    return std::max(seconds, 0);
  }
  // A file still being written (or one a crash left open) has no index
  // yet: its whole chunks say how far it goes, as far as the player plays it.
  avi::OpenFileContent held;
  if (avi::ReadOpenFileContent(path, &held) && held.rate > 0) return int(held.videoFrames / held.rate);
  return 0;
}

int GetMp4FileSeconds(const std::string& path) {
  CMP4Writer reader;
  _VIDEO_PARAM video{};
  _AUDIO_PARAM audio{};
  if (reader.OpenRead(path.c_str(), &video, &audio) != 0) return 0;
  int seconds = 0;
  if (reader.GetAllTime(&seconds) != 0) seconds = 0;
  reader.CloseFile();
  return std::max(seconds, 0);
}

void FillRecMinuteMap(const std::string& folder, _REC_DAY_INFO* day, char letter) {
  if (!day || folder.empty()) return;
  if (day->minuteMap.size() != static_cast<size_t>(kMinutesPerDay)) day->minuteMap.resize(kMinutesPerDay, kMapNone);
  for (const fs::directory_entry& entry : SortedFiles(RecordFsPath(folder))) {
    std::string name, path;
    int start = 0;
    if (!ProgramNames(folder, entry, &name, &path) || !IsRecordName(name) || !ParseStartSecond(name, &start)) continue;
    if (start / 3600 * 60 + start % 3600 / 60 >= kMinutesPerDay) continue;
    // An empty file holds no recording: no need to open it.
    std::error_code ec;
    const bool empty = entry.file_size(ec) == 0 || ec;
    const int seconds = empty ? 0 : EndsWith(name, ".avi") ? GetAviFileSeconds(path) : GetMp4FileSeconds(path);
    MarkRecordMinutes(&day->minuteMap, start, seconds, letter);
    // Before the first item whose name is greater. The list is kept sorted
    // and folders come in name order, so the place is looked for from the end.
    auto at = day->files.end();
    while (at != day->files.begin() && BaseName(std::prev(at)->path) > std::string_view(name)) --at;
    day->files.insert(at, _REC_FILE_ITEM{path, seconds, start});
  }
}

int SearchLocalRecByDate(_REC_DAY_INFO* day) {
  if (!day) return 1;
  static const std::array<char, 3> kLetters = {kMapSchedule, kMapAlarm, kMapAlarm};
  for (const StrategyView& s : SnapshotStrategies()) {
    for (size_t i = 0; i < s.devices.size(); ++i) {
      const DevInfo& listed = s.devices[i];
      if (!MatchesDay(listed, *day) || !MatchesDayChannel(listed, *day)) continue;
      const std::string& folder = s.folders[i];
      for (const std::string& storage : s.storagePaths)
        for (int t = 0; t < 3; ++t)
          FillRecMinuteMap(RecordDayFolder(storage, folder, kTypeFolders[t], day->year, day->month, day->day), day,
                           kLetters[t]);
      break;
    }
  }
  return 1;
}

}  // namespace recsearch

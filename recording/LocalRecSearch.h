#pragma once
// The search of this client's own record tree:
//   <storage>/Record/<device folder>/Local/<Schedule|IO|Motion>/<y>/<m>/<d>/
// with files named by their start time (the first six characters HHMMSS),
// "-av" (with audio) or "-vv" (video only), the stream digit before the
// extension and the extension ".avi" or ".mp4".
//
// By file: the files of a time range that pass the page's filters, for the
// result list. By day: a device-day's minute map and sorted file list, for a
// timeline row; the day search also answers relay peers on their threads,
// so it touches only its argument and reads the strategies under
// g_csDevInfo (copying what it needs, so no lock is held over the disk).
//
// File names come from the disk and are untrusted: a name's time is used
// only when it begins with six ASCII digits, a minute index outside the day
// never reaches the map, and a name that is not valid UTF-8 (the tree's
// encoding) is skipped. Paths handed out are the program's GBK text, as every
// path of the program; RecordFsPath turns one back into the file system's.
#include <QDate>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Records.h"
#include "recording/RecSearchTypes.h"
#include "recording/RecordNames.h"

namespace recsearch {

// The page's criteria for a by-file search (entries of its combos).
struct RecFileCriteria {
  QDate startDate, endDate;
  int startSecond = 0;   // second of the start day
  int endSecond = 0;     // second of the end day
  int source = 0;        // 0 local, 1 front end
  int recType = 0;       // 0 all, 1 schedule, 2 input alarm, 3 motion
  int media = 0;         // 0 video, 1 audio and video, 2 picture
  int stream = 0;        // 0 all, 1 main, 2 sub
  int64_t minSize = -1;  // bytes, -1 no limit
  int64_t maxSize = -1;
};

// Flags of FindRecFile: which range ends the folder's day is.
enum EdgeDay { kMiddleDay = 0, kFirstDay = 1, kLastDay = 2 };

// The folder names below the device folder, by record-type entry 1..3.
extern const char* const kTypeFolders[3];

// The channel a name's last character gives ("Cam3" 3); 0 when it is not a digit.
int LastDigitChannel(const char* name);

// By file. Fills rows for the device and criteria, day by day; returns 0,
// the number of the message to show (491 wrong range, 492 no strategy lists
// the device), or -1 when `cancel` was raised on the way. Safe on any
// thread. Rows carry their file's size only when the criteria filter by
// size; FillFileLength reads it for a row that is shown.
int SearchLocalRecFile(const DevInfo& dev, const RecFileCriteria& criteria, std::vector<_REC_FILE_INFO>* rows,
                       const std::atomic<bool>* cancel = nullptr);
void FillFileLength(_REC_FILE_INFO* row);

// One day folder (GBK path) of the by-file search: appends the files that pass.
void FindRecFile(const std::string& folder, int edge, int dayOfMonth, const RecFileCriteria& criteria,
                 std::vector<_REC_FILE_INFO>* rows);

// By day. The caller fills address, serial, channel and date (map all 'C',
// list empty). Always returns 1.
int SearchLocalRecByDate(_REC_DAY_INFO* day);

// One type folder (GBK path) of a day: marks its files with `letter` and inserts them
// in the day's list, kept sorted by file name.
void FillRecMinuteMap(const std::string& folder, _REC_DAY_INFO* day, char letter);

// Length of a record file (GBK path) in whole seconds; 0 when it cannot be read.
int GetAviFileSeconds(const std::string& path);
int GetMp4FileSeconds(const std::string& path);

// The regular files of a folder sorted by name (the listing order of the
// file system is arbitrary); empty when the folder cannot be read.
std::vector<std::filesystem::directory_entry> SortedFiles(const std::filesystem::path& folder);

}  // namespace recsearch

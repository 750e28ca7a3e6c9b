#pragma once
// The records the record search page shares with its playback windows: a
// row of a by-file result, one file of a day, and one device-day as a
// timeline row shows it.
#include <cstdint>
#include <list>
#include <string>

// Minutes of a day; a minute map holds one letter per minute: 'A' scheduled
// record, 'B' alarm record (input or motion), 'C' none. Peers may send other
// letters, which count as no record.
constexpr int kMinutesPerDay = 1440;
constexpr int kSecondsPerDay = 86400;
constexpr char kMapSchedule = 'A';
constexpr char kMapAlarm = 'B';
constexpr char kMapNone = 'C';

// One row of a by-file search result.
struct _REC_FILE_INFO {
  std::string FilePath;    // local path (GBK), a device's path, or a platform file name
  std::string FileLength;  // size in bytes as decimal text
};

// One local file of a day.
struct _REC_FILE_ITEM {
  std::string path;     // GBK
  int seconds = 0;      // length of the recording
  int startSecond = 0;  // second of the day it starts, from its name's HHMMSS
};

// One device-day of recordings. The map is always exactly 1440 letters.
struct _REC_DAY_INFO {
  _REC_DAY_INFO() : minuteMap(kMinutesPerDay, kMapNone) {}
  std::string ipAddr;  // the device's address (bounded to 31 bytes when set)
  uint16_t year = 0;
  uint16_t month = 0;
  uint8_t day = 0;
  std::string minuteMap;
  std::list<_REC_FILE_ITEM> files;  // sorted by file name
  int curFile = -1;                 // 1-based position of the file playing; -1 none
  int channel = 0;                  // 0 for a device without channels
  std::string serial;               // the device's DevSN
  // The local device's name and id, when the day is a local device's: they
  // tell devices of one address or of one name apart.
  std::string devName, devId;

  // Back to "no record": the map all 'C', no files, nothing playing.
  void ResetRecords() {
    minuteMap.assign(kMinutesPerDay, kMapNone);
    files.clear();
    curFile = -1;
  }
};

// Timeline rows a page shows and playback windows it has.
constexpr int kTimelineRows = 8;
constexpr int kPlaybackWindows = 9;

// Per timeline row, a local or front-end day being (or ready to be) played.
struct _PB_STATUS {
  int playing = 0;
  int nIndex = -1;  // timeline row it is assigned to, -1 free
  int window = -1;  // playback window, -1 none
  int year = 0, month = 0, day = 0;
  std::string key;  // the device's IPAddr, or its DevId in a cloud login
  int StartSeconds = 0;
  _REC_DAY_INFO dayInfo;
};

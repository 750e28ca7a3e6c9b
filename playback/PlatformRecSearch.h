#pragma once
// Searching the recordings another client keeps, through the relay
// platform: the codes a file search sends, the device key and channel of a
// platform item, the file list text an answer carries, and the timeline
// rows that show a platform device's day.
//
// Everything an answer holds comes from the peer: the list text is read
// within a bound, every field is cut to its size, and an answer for a row
// another choice has taken meanwhile is dropped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "recording/LocalRecSearch.h"
#include "recording/RecSearchTypes.h"
#include "sdk/media/MediaParam.h"

struct _RELK_DEV_ITEM;

namespace platformrec {

// Field bounds of a list row, as the page's rows hold them.
constexpr size_t kMaxFilePath = 1023;
constexpr size_t kMaxFileLength = 259;
// A list text is read up to this many characters (what a peer may send).
constexpr size_t kMaxListText = 2096127;

// The codes of a file search as the platform takes them.
struct SearchCodes {
  int recType = 1;       // 1 any, 2 schedule, 3 input alarm, 4 motion
  int media = 3;         // 3 video, 1 audio and video
  int stream = 2;        // 2 all, 1 main, 0 sub
  int64_t minSize = -2;  // -2 no limit
  int64_t maxSize = -2;
  int source = 1;  // the other client's local recordings
};
SearchCodes CodesFromCriteria(const recsearch::RecFileCriteria& criteria);

// "<MAC>:<IP>" of the item, and its channel: for kind 0 the number its
// name's last character gives, else 0.
std::string DeviceKey(const _RELK_DEV_ITEM& item);
int DeviceChannel(const _RELK_DEV_ITEM& item);

// The rows of "path?length|path?length|": a row is closed by '|', what
// follows the last '|' is dropped, fields are cut to their bounds. At most
// `maxText` characters are read. False for a null text (rows untouched).
bool ParseRecFileList(const char* text, std::vector<_REC_FILE_INFO>* rows, size_t maxText = kMaxListText);

// One timeline row's platform day.
struct _VSS_PB_STATUS {
  int playing = 0;
  int row = -1;     // timeline row, -1 free
  int window = -1;  // playback window, -1 none
  int year = 0, month = 0, day = 0;
  std::string key;  // "<MAC>:<IP>", at most 259 bytes
  int channel = -1;
  int baseSecond = 0;
  int position = 0;
  std::string minuteMap = std::string(kMinutesPerDay, kMapNone);
  _VIDEO_PARAM video{};
  _AUDIO_PARAM audio{};

  void Release();  // row -1, key emptied, nothing playing
};

// The eight platform entries of the timeline rows.
class VssRowTable {
 public:
  _VSS_PB_STATUS& Row(int r) { return m_rows[r]; }
  const _VSS_PB_STATUS& Row(int r) const { return m_rows[r]; }
  // The first entry with a row, this key and this channel; -1 none.
  int FindAssigned(const std::string& key, int channel) const;
  // The first playing entry of this key and channel; -1 none.
  int FindPlaying(const std::string& key, int channel) const;
  // A window is named by an entry (whatever its playing flag).
  bool IsWindowUsedByRow(int window) const;
  // Row r takes part in a synchronous start: its own entry, not playing,
  // with a recording on its map.
  bool Startable(int r) const;
  // Takes a day's answer: the map (at most 1440 letters, the rest 'C') and
  // the date go to the entry of that key and channel. Its row, or -1 when no
  // entry waits for it (the answer is dropped).
  int TakeDay(const std::string& key, int channel, const char* map, size_t mapSize, int year, int month, int day);

 private:
  _VSS_PB_STATUS m_rows[kTimelineRows];
};

}  // namespace platformrec

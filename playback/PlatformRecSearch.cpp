/*
 * A search passes through here in both directions: criteria become platform codes, and an answer
 * becomes either list rows or a day's map in the row table. A table entry has to hold its row, key
 * and channel before a day's answer arrives, because TakeDay finds the entry by them. The same
 * entries tell which windows are named and which rows can start together.
 */
#include "playback/PlatformRecSearch.h"

#include <cstring>

#include "live/VssDevInfo.h"
#include "platform/RelayDevList.h"

namespace platformrec {

SearchCodes CodesFromCriteria(const recsearch::RecFileCriteria& c) {
  SearchCodes codes;
  // Criteria 0 to 3 become codes 1 to 4, so 2 gives 3; a value outside that range falls back to 1.
  codes.recType = (c.recType >= 0 && c.recType <= 3) ? c.recType + 1 : 1;
  codes.media = c.media == 0 ? 3 : 1;
  codes.stream = c.stream == 0 ? 2 : c.stream == 1 ? 1 : 0;
  // The platform takes -2 for "no limit".
  codes.minSize = c.minSize == -1 ? -2 : c.minSize;
  codes.maxSize = c.maxSize == -1 ? -2 : c.maxSize;
  return codes;
}

std::string DeviceKey(const _RELK_DEV_ITEM& item) { return kavo::relay::DevKey(item); }

int DeviceChannel(const _RELK_DEV_ITEM& item) {
  if (item.nType != 0) return 0;
  // One zeroed byte more than the field, so a name that fills szName is still terminated.
  char name[sizeof item.szName + 1] = {};
  std::memcpy(name, item.szName, sizeof item.szName);
  return recsearch::LastDigitChannel(name);
}

// "a.avi?60|b" gives one row, path "a.avi" and length "60". A second '?' before the '|' replaces
// the path, and a row without '?' has an empty path.
bool ParseRecFileList(const char* text, std::vector<_REC_FILE_INFO>* rows, size_t maxText) {
  if (!text) return false;
  rows->clear();
  const size_t n = strnlen(text, maxText);
  std::string collected;
  _REC_FILE_INFO row;
  for (size_t i = 0; i < n; ++i) {
    const char ch = text[i];
    if (ch == '?') {
      row.FilePath = collected.substr(0, kMaxFilePath);
      collected.clear();
    } else if (ch == '|') {
      row.FileLength = collected.substr(0, kMaxFileLength);
      rows->push_back(std::move(row));
      row = _REC_FILE_INFO();
      collected.clear();
    } else if (collected.size() < kMaxFilePath) {
      // Past the longest field nothing more is kept of it.
      collected += ch;
    }
  }
  return true;
}

// Assigning a fresh entry also resets the window, date, map and parameter blocks.
void _VSS_PB_STATUS::Release() { *this = _VSS_PB_STATUS(); }

int VssRowTable::FindAssigned(const std::string& key, int channel) const {
  for (int r = 0; r < kTimelineRows; ++r)
    if (m_rows[r].row != -1 && m_rows[r].key == key && m_rows[r].channel == channel) return r;
  return -1;
}

int VssRowTable::FindPlaying(const std::string& key, int channel) const {
  for (int r = 0; r < kTimelineRows; ++r)
    if (m_rows[r].playing && m_rows[r].key == key && m_rows[r].channel == channel) return r;
  return -1;
}

// Entries without a window hold -1, so asking for -1 matches them.
bool VssRowTable::IsWindowUsedByRow(int window) const {
  for (const _VSS_PB_STATUS& row : m_rows)
    if (row.window == window) return true;
  return false;
}

bool VssRowTable::Startable(int r) const {
  if (r < 0 || r >= kTimelineRows) return false;
  const _VSS_PB_STATUS& e = m_rows[r];
  // A map holding nothing but kMapNone has no minute to play.
  return e.row == r && !e.playing && e.minuteMap.find_first_not_of(kMapNone) != std::string::npos;
}

int VssRowTable::TakeDay(const std::string& key, int channel, const char* map, size_t mapSize, int year, int month,
                         int day) {
  if (!map) return -1;
  const int r = FindAssigned(key, channel);
  if (r < 0) return -1;
  _VSS_PB_STATUS& entry = m_rows[r];
  entry.year = year;
  entry.month = month;
  entry.day = day;
  const size_t n = strnlen(map, std::min<size_t>(mapSize, kMinutesPerDay));
  entry.minuteMap.assign(map, n);
  // A map of 600 letters gets 840 more, so any minute of the day stays a valid index.
  entry.minuteMap.resize(kMinutesPerDay, kMapNone);
  return entry.row;
}

}  // namespace platformrec

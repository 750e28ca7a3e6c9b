/*
 * Holds the state of a recording search and decides where its results play and download to.
 * RecFilePaging keeps the found rows and moves a window of kRowsPerPage over them. TimeRowTable
 * gives each device-day a timeline row: ChooseRow picks it, Assign fills it, and SyncPlayRows
 * later lists the rows to start, limited by the count from CountFreeWindows. The folder functions
 * start from a default below the record root and let the recording strategies in
 * g_lstRecSchemeInfo override it under g_csDevInfo.
 */
#include "playback/SearchRecState.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/GlobalLists.h"
#include "live/VssDevInfo.h"
#include "playback/IPlaybackWindows.h"
#include "playback/PlatformRecSearch.h"
#include "recording/LocalRecSearch.h"
#include "recording/RecordPaths.h"
#include "sys/StringTable.h"

namespace {
// A record field may fill its whole array without a closing zero, so the read is bounded by the
// field's size. FIELD takes that size with sizeof and therefore works on array members, not on
// pointers.
std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }
#define FIELD(rec, f) Text((rec).f, sizeof(rec).f)
}  // namespace

RecFilePaging::RecFilePaging() { ForgetWindowRows(); }

// -1 marks a window without a list row. Page moves and Reset drop the marks; SetLocalResult leaves
// them alone.
void RecFilePaging::ForgetWindowRows() { std::fill(std::begin(wndListRow), std::end(wndListRow), -1); }

void RecFilePaging::Reset() {
  ForgetWindowRows();
  rows.clear();
  curPage = 1;
  listOffset = 0;
  pageIndex = 0;
  pageCount = 0;
}

void RecFilePaging::SetLocalResult(std::vector<_REC_FILE_INFO> found) {
  rows = std::move(found);
  fileCount = static_cast<int>(rows.size());
  listOffset = 0;
  curPage = 1;
  // Rounds up: 41 rows make 3 pages, 20 make 1, and an empty result makes 0, which keeps NextPage
  // off.
  pageCount = (fileCount + kRowsPerPage - 1) / kRowsPerPage;
}

// The clamp turns an offset past the held rows into an empty range instead of a bad index. With 41
// rows and offset 40 the page is rows 40 to 40, PageEnd being one past the last.
int RecFilePaging::PageBegin() const { return std::clamp(listOffset, 0, static_cast<int>(rows.size())); }

int RecFilePaging::PageEnd() const { return std::min(PageBegin() + kRowsPerPage, static_cast<int>(rows.size())); }

bool RecFilePaging::NextPage() {
  if (!NextEnabled()) return false;
  ForgetWindowRows();
  listOffset += kRowsPerPage;
  ++curPage;
  return true;
}

bool RecFilePaging::PrevPage() {
  // curPage and listOffset are separate public fields, so a page above 1 does not prove there are
  // rows to go back over; the second test keeps the offset from going negative.
  if (!PrevEnabled() || listOffset < kRowsPerPage) return false;
  ForgetWindowRows();
  listOffset -= kRowsPerPage;
  --curPage;
  return true;
}

QString PageText(int pageCount, int curPage) { return LoadString(9601).arg(pageCount).arg(curPage); }

TimeRowTable::TimeRowTable() = default;

// The passes run in order of preference, so a repeated search reuses its own row, even a playing
// one, instead of filling a second. The key must have the form Assign stores: at most 31
// characters.
int TimeRowTable::ChooseRow(const std::string& key, int channel) const {
  for (int r = 0; r < kTimelineRows; ++r)
    if (m_rows[r].key == key && m_rows[r].dayInfo.channel == channel) return r;
  for (int r = 0; r < kTimelineRows; ++r)
    if (m_rows[r].key.empty()) return r;
  for (int r = 0; r < kTimelineRows; ++r)
    if (!m_rows[r].playing) return r;
  return -1;
}

bool TimeRowTable::HoldsAssigned(const std::string& key, int channel) const {
  for (const _PB_STATUS& row : m_rows)
    if (row.nIndex != -1 && row.key == key && row.dayInfo.channel == channel) return true;
  return false;
}

// The row index is not checked and must lie within the table. The returned reference points into
// the table, for the caller to fill in the day's records.
_REC_DAY_INFO& TimeRowTable::Assign(int row, const DevInfo& dev, int channel, const QDate& date, bool cloudLogin) {
  _PB_STATUS& s = m_rows[row];
  _REC_DAY_INFO& day = s.dayInfo;
  day.year = static_cast<uint16_t>(date.year());
  day.month = static_cast<uint16_t>(date.month());
  day.day = static_cast<uint8_t>(date.day());
  day.ipAddr = FIELD(dev, IPAddr).substr(0, 31);
  day.ResetRecords();
  day.channel = channel;
  day.serial = FIELD(dev, DevSN).substr(0, 31);
  day.devName = FIELD(dev, DevName);
  day.devId = FIELD(dev, DevId);
  s.nIndex = row;
  // Rows are keyed by device ID under a cloud login and by address otherwise; ChooseRow and
  // HoldsAssigned find a row only when asked with the same kind of key.
  s.key = (cloudLogin ? FIELD(dev, DevId) : day.ipAddr).substr(0, 31);
  s.playing = 0;
  s.window = -1;
  s.year = day.year;
  s.month = day.month;
  s.day = day.day;
  // After the last row this equals kTimelineRows, which is not a valid index for Row.
  m_nextRow = row + 1;
  return day;
}

bool TimeRowTable::IsWindowUsedByRow(int window) const {
  for (const _PB_STATUS& row : m_rows)
    if (row.window == window) return true;
  return false;
}

std::vector<int> TimeRowTable::SyncPlayRows(int freeWindows, const platformrec::VssRowTable* platform) const {
  std::vector<int> out;
  for (int r = 0; r < kTimelineRows && static_cast<int>(out.size()) < freeWindows; ++r) {
    const _PB_STATUS& s = m_rows[r];
    // A map counts as recorded once a single character differs from kMapNone; an empty map finds
    // nothing and is skipped.
    const bool local = s.nIndex == r && !s.playing &&
                       s.dayInfo.minuteMap.find_first_not_of(kMapNone) != std::string::npos;
    if (local || (platform && platform->Startable(r))) out.push_back(r);
  }
  return out;
}

int DeviceChannel(const DevInfo& dev) {
  if (dev.DevType == DEV_TYPE_NVR) return dev.CurNVRChannel;
  if (dev.DevType == DEV_TYPE_DVS) return recsearch::LastDigitChannel(dev.DevName);
  return 0;
}

int ClampSplitCount(int splitCount) { return std::clamp(splitCount, 1, kPlaybackWindows); }

std::string LocalDownloadFolder(const DevInfo& dev, const std::string& recordRoot) {
  std::string root = recordRoot;
  if (!root.empty() && root.back() != '/') root += '/';
  std::string folder = root + SanitisePathComponent(FIELD(dev, DevId)) + "/Remotion/";
  // One lock covers the strategy list and g_lstDevInfo, which is passed on below, for the whole
  // walk.
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  for (const RecSchemeInfo* s : g_lstRecSchemeInfo) {
    if (!s) continue;
    std::string storage;
    for (const char* p : {s->StoragePath1, s->StoragePath2, s->StoragePath3})
      if (storage.empty() && p[0]) storage = Text(p, sizeof s->StoragePath1);
    for (const DevInfo& listed : s->lstDevInfo) {
      if (!IsSameDevice(listed, dev) || storage.empty()) continue;
      folder = RecordTreeRoot(storage) + "/" + RecordDeviceFolder(listed, g_lstDevInfo) + "/Remotion/";
    }
  }
  return folder;
}

int CountFreeWindows(const IPlaybackWindows& windows, const TimeRowTable& rows, int splitCount,
                     const platformrec::VssRowTable* platform) {
  int n = 0;
  // The clamp makes a split of 36 count nine windows and a split of 0 count one. A window named by
  // an idle row is still not free.
  for (int w = 0; w < ClampSplitCount(splitCount); ++w)
    if (!windows.IsPlaying(w) && !rows.IsWindowUsedByRow(w) && !(platform && platform->IsWindowUsedByRow(w))) ++n;
  return n;
}

std::string PlatformDownloadFolder(const std::string& server, const std::string& item, const std::string& recordRoot) {
  const std::string tail = "VSS/" + SanitisePathComponent(server) + "/" + SanitisePathComponent(item) + "/";
  std::string root = recordRoot;
  if (!root.empty() && root.back() != '/') root += '/';
  std::string folder = root + tail;
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  for (const RecSchemeInfo* s : g_lstRecSchemeInfo) {
    if (!s) continue;
    for (const char* p : {s->StoragePath1, s->StoragePath2, s->StoragePath3}) {
      if (!p[0]) continue;
      folder = RecordTreeRoot(Text(p, sizeof s->StoragePath1)) + "/" + tail;
      // Leaves only the path loop. The strategy loop goes on, so a later strategy with a path
      // replaces this folder.
      break;
    }
  }
  return folder;
}

// The first match in list order wins, and name is left untouched when nothing matches.
bool GetVssServerName(const std::string& mac, const std::string& ip, std::string* name) {
  for (const _VSS_NODE_INFO& node : g_lstVssNode) {
    if (!node.pDevList) continue;
    for (const _VSS_DEV_INFO& d : *node.pDevList) {
      if (FIELD(d.item, szMac) == mac && FIELD(d.item, szIP) == ip) {
        *name = FIELD(node, DevName);
        return true;
      }
    }
  }
  return false;
}

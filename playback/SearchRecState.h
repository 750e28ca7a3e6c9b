#pragma once
// The record search page's state without its widgets: the result list and
// its pages, the timeline rows of the by-time mode and the choices made on
// them, and the download folder of the chosen device. The page binds it to
// its controls; tests drive it directly.
#include <QDate>
#include <QString>

#include <string>
#include <vector>

#include "core/Records.h"
#include "recording/RecSearchTypes.h"

class IPlaybackWindows;
namespace platformrec {
class VssRowTable;
}

constexpr int kRowsPerPage = 20;

// The result list and its pages (local and platform results are held
// whole and paged here; a front-end result is paged by the device).
struct RecFilePaging {
  std::vector<_REC_FILE_INFO> rows;
  int curPage = 0;     // counted from 1 once a search ran
  int pageIndex = 0;   // page asked of a device or platform, from 0
  int listOffset = 0;  // index of the first row shown
  int pageCount = 0;
  int fileCount = 0;  // total the last answer reported
  int wndListRow[kPlaybackWindows];

  RecFilePaging();
  // Before a search: nothing shown, page 1.
  void Reset();
  // A local result: every row is held, so the count is the rows'.
  void SetLocalResult(std::vector<_REC_FILE_INFO> found);
  // The rows the current page shows (indexes into rows).
  int PageBegin() const;
  int PageEnd() const;
  bool NextEnabled() const { return pageCount >= 2 && curPage < pageCount; }
  bool PrevEnabled() const { return curPage > 1; }
  // Moves a page on or back within the held rows; false when there is none.
  bool NextPage();
  bool PrevPage();
  void ForgetWindowRows();
};

// "Page 1 of 3" in the current language.
QString PageText(int pageCount, int curPage);

// The timeline rows of the by-time mode.
class TimeRowTable {
 public:
  TimeRowTable();

  _PB_STATUS& Row(int r) { return m_rows[r]; }
  const _PB_STATUS& Row(int r) const { return m_rows[r]; }
  int NextRow() const { return m_nextRow; }
  void AdvanceNextRow() { ++m_nextRow; }

  // The row a local device's day goes to: its own row again (same key and
  // channel), else the first free one, else the first not playing; -1 none.
  int ChooseRow(const std::string& key, int channel) const;
  // A cloud login refuses a device whose day is already on an assigned row.
  bool HoldsAssigned(const std::string& key, int channel) const;
  // Takes the row for a device-day: the day record is set to the date,
  // address, serial and channel with no records yet.
  _REC_DAY_INFO& Assign(int row, const DevInfo& dev, int channel, const QDate& date, bool cloudLogin);

  // A window is named by a row (whatever the row's playing flag).
  bool IsWindowUsedByRow(int window) const;
  // The rows the synchronous play starts: assigned, not playing, with a
  // record on their map (a local or front-end day, or the platform day of
  // `platform`), in row order, at most `freeWindows`.
  std::vector<int> SyncPlayRows(int freeWindows, const platformrec::VssRowTable* platform = nullptr) const;

 private:
  _PB_STATUS m_rows[kTimelineRows];
  int m_nextRow = 0;
};

// The channel a device's rows and folders use: an NVR channel's number, a
// video server's name digit, else 0.
int DeviceChannel(const DevInfo& dev);

// Split counts the toolbar offers go up to 36; the page has nine windows.
int ClampSplitCount(int splitCount);

// The folder a device's downloads go to, ending with '/': below `recordRoot`
// ("<root>/<DevId>/Remotion/", the root standing for the default record
// folder) unless a strategy records the device,
// when it lies below that strategy's first storage path (the last such
// strategy decides). Names are made single path components.
std::string LocalDownloadFolder(const DevInfo& dev, const std::string& recordRoot);

// The free shown windows for the synchronous play (not playing, not named by
// a row of either table), among the first `splitCount` windows.
int CountFreeWindows(const IPlaybackWindows& windows, const TimeRowTable& rows, int splitCount,
                     const platformrec::VssRowTable* platform = nullptr);

// The folder of a platform device's downloads, ending with '/':
// "<root>/VSS/<server>/<item>/", or below the first storage path of the
// last strategy that has one. Both names come from peers and are made single
// path components.
std::string PlatformDownloadFolder(const std::string& server, const std::string& item, const std::string& recordRoot);

// The name of the logged-in relay server whose device list holds an item of
// this MAC and IP address; false when none does.
bool GetVssServerName(const std::string& mac, const std::string& ip, std::string* name);

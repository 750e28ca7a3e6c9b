// The record search page on a device of another client, reached through the
// relay platform: the file search, its answer, and the day of a timeline row.
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>

#include <cstring>

#include "core/Log.h"
#include "devices/CDeviceListDlg.h"
#include "live/VssDevInfo.h"
#include "playback/CPlayBackTollBar.h"
#include "playback/CSearchRecDlg.h"
#include "sdk/relk/RelkRecords.h"
#include "ui/CTransparentStatic.h"

namespace {
RelkTime ToRelkTime(const QDateTime& t) {
  return {t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(), t.time().second()};
}
}  // namespace

bool CSearchRecDlg::SearchPlatformRecFile(int page) {
  if (!m_bVssMode) return false;
  const std::string key = platformrec::DeviceKey(m_pVssDevInfo->item);
  const int channel = platformrec::DeviceChannel(m_pVssDevInfo->item);
  const intptr_t login = m_pDevListDlg->GetVssUserId(m_pVssDevInfo);
  const QDateTime from = static_cast<QDateTimeEdit*>(Ctrl(IDC_TIME_FROM))->dateTime();
  const QDateTime to = static_cast<QDateTimeEdit*>(Ctrl(IDC_TIME_TO))->dateTime();
  if (from.toSecsSinceEpoch() > to.toSecsSinceEpoch()) {
    Message(491);
    return false;
  }
  if (static_cast<QComboBox*>(Ctrl(IDC_COMBO_SOURCE))->currentIndex() != 0) return false;
  const platformrec::SearchCodes codes = platformrec::CodesFromCriteria(CriteriaFromPage());
  const RelkTime start = ToRelkTime(from), end = ToRelkTime(to);
  Relk_InviteReplaySearch(login, key.c_str(), codes.stream, channel, codes.media, codes.recType, codes.source, page,
                          &start, &end, codes.minSize, codes.maxSize);
  return true;
}

void CSearchRecDlg::OnReplaySearchResponse(const _RELK_SEARCH_RSP* answer) {
  if (!m_bVssMode) return;
  if (!answer) {
    static_cast<CTransparentStatic*>(Ctrl(IDC_PAGE_TEXT))->SetTextW(QString());
    return Message(489);
  }
  // An answer about another device than the one chosen (a late answer, or a
  // peer naming a device nobody asked about) is dropped.
  const std::string key(answer->szKey, strnlen(answer->szKey, sizeof answer->szKey));
  if (key != platformrec::DeviceKey(m_pVssDevInfo->item)) {
    WriteLog(3, "CSearchRecDlg::OnReplaySearchResponse(): an answer for %s, not the device chosen, dropped", key.c_str());
    return;
  }
  std::vector<_REC_FILE_INFO> rows;
  if (answer->nResult != 0 || !platformrec::ParseRecFileList(answer->pText, &rows)) {
    static_cast<CTransparentStatic*>(Ctrl(IDC_PAGE_TEXT))->SetTextW(QString());
    return Message(489);
  }
  // The pages are counted from the rows that came, whatever total the peer
  // claims, so no page reaches past the list.
  if (answer->nCount != static_cast<int>(rows.size()))
    WriteLog(3, "CSearchRecDlg::OnReplaySearchResponse(): %d files announced, %zu listed", answer->nCount,
             rows.size());
  m_paging.SetLocalResult(std::move(rows));
  ShowRecFileList();
}

void CSearchRecDlg::OnReplaySearchByDateResponse(const char* key, int channel, const char* map, int year, int month,
                                                  int day) {
  if (!key) return;
  const int row = m_vssRows.TakeDay(key, channel, map, kMinutesPerDay, year, month, day);
  if (row < 0) return;
  const platformrec::_VSS_PB_STATUS& entry = m_vssRows.Row(row);
  m_pTimeBar->ClearRow(row);
  // The timeline keeps 31 characters of a name: a long key is cut there.
  m_pTimeBar->SetRowRecord(entry.minuteMap.c_str(), entry.key.c_str(), row);
  m_pTimeBar->SetRowDate(row, year, month, day);
}

void CSearchRecDlg::SetSearchVssDevInfoByTime(const _VSS_DEV_INFO& item) {
  int r = -1;
  for (int tries = 0; tries < kTimelineRows; ++tries, m_rows.AdvanceNextRow()) {
    const int candidate = m_rows.NextRow() % kTimelineRows;
    if (!m_rows.Row(candidate).playing && !m_vssRows.Row(candidate).playing) {
      r = candidate;
      break;
    }
  }
  if (r < 0) return;
  const QDate date = static_cast<QDateEdit*>(Ctrl(IDC_DAY))->date();
  const std::string key = platformrec::DeviceKey(item.item).substr(0, 259);
  const int channel = platformrec::DeviceChannel(item.item);
  if (m_vssRows.FindAssigned(key, channel) >= 0) return;
  _PB_STATUS& local = m_rows.Row(r);
  if (local.nIndex != -1) {
    local.nIndex = -1;
    local.key.clear();
  }
  Relk_InviteReplaySearchByDate(m_pDevListDlg->GetVssUserId(&item), key.c_str(), channel, date.year(), date.month(),
                                date.day());
  platformrec::_VSS_PB_STATUS& entry = m_vssRows.Row(r);
  entry.Release();
  entry.row = r;
  entry.key = key;
  entry.channel = channel;
  m_rows.AdvanceNextRow();
}

// The record search page on a device of another client, reached through the
// relay platform: the file search, its answer, and the day of a timeline row.
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/Log.h"
#include "devices/CDeviceListDlg.h"
#include "live/VssDevInfo.h"
#include "platform/RelayDevList.h"
#include "playback/CPlayBackTollBar.h"
#include "playback/CSearchRecDlg.h"
#include "playback/IPlaybackWindows.h"
#include "playback/RecDownloads.h"
#include "recording/RecordPaths.h"
#include "sdk/relk/RelkRecords.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CReportCtrl.h"
#include "ui/CTransparentStatic.h"

namespace {
// Follows RelkTime's field order, year down to second; the milliseconds of the page's times are
// left out.
RelkTime ToRelkTime(const QDateTime& t) {
  return {t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(), t.time().second()};
}
}  // namespace

// True means the request was handed over, not that files were found: the list is filled later, by
// OnReplaySearchResponse. False means nothing was sent, because the page is not in platform mode,
// the bounds are reversed, or a source other than the first is chosen.
bool CSearchRecDlg::SearchPlatformRecFile(int page) {
  if (!m_bVssMode) return false;
  const std::string key = platformrec::DeviceKey(m_pVssDevInfo->item);
  const int channel = platformrec::DeviceChannel(m_pVssDevInfo->item);
  const intptr_t login = m_pDevListDlg->GetVssUserId(m_pVssDevInfo);
  const QDateTime from = static_cast<QDateTimeEdit*>(Ctrl(IDC_TIME_FROM))->dateTime();
  const QDateTime to = static_cast<QDateTimeEdit*>(Ctrl(IDC_TIME_TO))->dateTime();
  // Compared in whole seconds. Equal bounds pass; a start later than the end is turned away with a
  // message before anything is sent.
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

// The list is replaced after three checks: there is an answer, it names the chosen device, and its
// text parses. A null or failed answer empties the page text and shows message 489, while an
// answer for another device changes nothing on the page.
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
    WriteLog(3, "CSearchRecDlg::OnReplaySearchResponse(): an answer for %s, not the device chosen, dropped",
             key.c_str());
    return;
  }
  std::vector<_REC_FILE_INFO> rows;
  // The result code comes first, so the text of a failed answer is not parsed.
  if (answer->nResult != 0 || !platformrec::ParseRecFileList(answer->pText, &rows)) {
    static_cast<CTransparentStatic*>(Ctrl(IDC_PAGE_TEXT))->SetTextW(QString());
    return Message(489);
  }
  // The pages are counted from the rows that came, whatever total the peer
  // claims, so no page reaches past the list.
  if (answer->nCount != static_cast<int>(rows.size()))
    WriteLog(3, "CSearchRecDlg::OnReplaySearchResponse(): %d files announced, %zu listed", answer->nCount, rows.size());
  // The rows are moved away here, so the count comparison above has to come before this line.
  m_paging.SetLocalResult(std::move(rows));
  ShowRecFileList();
}

// Puts a day's answer on the timeline. TakeDay matches it by key and channel to a row set up by
// SetSearchVssDevInfoByTime; a negative result means no row takes it, and the timeline stays as it
// is.
void CSearchRecDlg::OnReplaySearchByDateResponse(const char* key, int channel, const char* map, int year, int month,
                                                 int day) {
  if (!key) return;
  const int row = m_vssRows.TakeDay(key, channel, map, kMinutesPerDay, year, month, day);
  if (row < 0) return;
  const platformrec::_VSS_PB_STATUS& entry = m_vssRows.Row(row);
  // The row is emptied before the new map goes in, so marks of an earlier day do not stay beside
  // it.
  m_pTimeBar->ClearRow(row);
  // The timeline keeps 31 characters of a name: a long key is cut there.
  m_pTimeBar->SetRowRecord(entry.minuteMap.c_str(), entry.key.c_str(), row);
  m_pTimeBar->SetRowDate(row, year, month, day);
}

// Gives a platform device's channel a timeline row and asks for its day. The search starts at the
// shared next-row counter and passes over rows that are playing in either table, because the local
// and the platform table use the same row numbers. If row 1 is next but playing, the counter
// advances and the following row is tried. With no idle row nothing is asked.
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
  // The key is cut before the lookup as well as before storing, so FindAssigned compares it with
  // keys cut to the same length.
  const std::string key = platformrec::DeviceKey(item.item).substr(0, 259);
  const int channel = platformrec::DeviceChannel(item.item);
  // A device channel that already holds a row gets no second one, as its answer is matched by key
  // and channel.
  if (m_vssRows.FindAssigned(key, channel) >= 0) return;
  _PB_STATUS& local = m_rows.Row(r);
  // The row changes tables here: a local entry is detached first, so that two devices do not claim
  // one timeline row.
  if (local.nIndex != -1) {
    local.nIndex = -1;
    local.key.clear();
  }
  Relk_InviteReplaySearchByDate(m_pDevListDlg->GetVssUserId(&item), key.c_str(), channel, date.year(), date.month(),
                                date.day());
  platformrec::_VSS_PB_STATUS& entry = m_vssRows.Row(r);
  // Release() clears what the row held before, so it has to run before the new row, key and
  // channel are written. The date is not set here; OnPlatformRowDblClk takes a year of 0 or less
  // as a day not answered yet.
  entry.Release();
  entry.row = r;
  entry.key = key;
  entry.channel = channel;
  // Moves past the row just taken, so the next device does not start its search on it.
  m_rows.AdvanceNextRow();
}

// ------------------------------------------------------------ playback by file

void CSearchRecDlg::PlayPlatformRecFile(const std::string& path) {
  if (path.empty()) return;
  int playing = 0;
  for (int w = 0; w < kPlaybackWindows; ++w) {
    if (m_pWindows->IsPlaying(w)) ++playing;
    if (m_vssReplay[w].file == path && m_pWindows->IsPlaying(w)) return;
  }
  if (playing == kPlaybackWindows) return;
  // The feed has to exist before the request goes out, so that the first frames find a receiver.
  EnsureReplayFeed();
  const _RELK_DEV_ITEM& item = m_pVssDevInfo->item;
  Relk_InviteReplayStart(m_pDevListDlg->GetVssUserId(m_pVssDevInfo), platformrec::DeviceKey(item).c_str(),
                         item.nDefStream, platformrec::DeviceChannel(item), 1, path.c_str());
}

// Ends the platform file of a window on the other client and forgets it; an empty file name means
// there is nothing to end. The request uses the login and words kept from the start answer, so the
// record is reset after the call, not before. The player itself is not touched here.
void CSearchRecDlg::StopPlatformReplay(int window) {
  platformrec::VssReplayWindow& v = m_vssReplay[window];
  if (v.file.empty()) return;
  Relk_InviteReplayStop(v.login, v.Key().c_str(), v.Word(40), v.Word(44), v.file.c_str());
  v = platformrec::VssReplayWindow();
}

// Binds a started stream to a window. Until the window's record is filled at the end, OnReplayData
// has no file name to match and drops the frames. An error code gives a message, with a separate
// one for a file still being recorded.
void CSearchRecDlg::OnReplayStartResponse(const _RELK_REPLAY_START_RSP* answer) {
  if (!answer) return;
  if (answer->nError != 0) return Message(answer->nError == kRelkStillRecording ? 9655 : 9650);
  const std::string key(answer->szKey, strnlen(answer->szKey, sizeof answer->szKey));
  const std::string file(answer->szPath, strnlen(answer->szPath, sizeof answer->szPath));
  const intptr_t login = GetVssUserIdByKey(key.c_str());
  // The peer has already accepted the start at this point, so each refusal must tell it to stop,
  // or it would go on streaming a file no window shows. The key and words come straight from the
  // answer because no window holds them yet.
  auto refuse = [&](const char* why) {
    WriteLog(3, "CSearchRecDlg::OnReplayStartResponse(): %s, %s stopped", why, file.c_str());
    Relk_InviteReplayStop(login, key.c_str(), answer->nWord40, answer->nWord44, file.c_str());
  };
  // Both blocks are converted before a window is picked, so a bad block does not disturb a running
  // playback.
  QString video, audio;
  if (!platformrec::RepackVideo(answer->video, &video) || !platformrec::RepackAudio(answer->audio, &audio))
    return refuse("a parameter block the player cannot take");
  // A file no longer listed (a new Query meanwhile) takes no list row.
  int row = -1;
  // The loop ends at the first match, since row is then no longer negative. The peer's name is
  // GBK, so it is converted before it is compared with the list text.
  for (int r = 0; r < m_pList->GetItemCount() && row < 0; ++r)
    if (m_pList->GetItemText(r, 0) == kavo::FromGbk(file)) row = r;
  // The window the list rule picks; a platform playback it ran is ended first.
  const int window = m_pWindows->PlayStream(file, video, audio, std::max(0, answer->nTotal));
  if (window < 0 || window >= kPlaybackWindows) return refuse("no free window");
  // The stop must go out before the record is overwritten, as it is built from the old file and
  // login. If the window held this same file no stop is sent: it would name the file that was just
  // started.
  if (m_vssReplay[window].file != file) StopPlatformReplay(window);
  platformrec::VssReplayWindow& v = m_vssReplay[window];
  v.file = file;
  v.login = login;
  // Keeps the leading bytes of the answer as they are. This relies on the identity fields standing
  // at the start of the answer's layout, so a change to that structure has to be carried over
  // here.
  std::memcpy(v.identity, answer, sizeof v.identity);
  // The window's former list row loses its play mark, unless the list has shrunk below it or it is
  // the row now starting.
  const int old = m_paging.wndListRow[window];
  if (old >= 0 && old < m_pList->GetItemCount() && old != row) m_pList->SetCellText(old, 3, QString());
  m_paging.wndListRow[window] = row;
}

// Finds the window by file name and feeds the first match. Unused windows are passed over
// explicitly, so a frame with an empty name cannot match their empty records.
void CSearchRecDlg::OnReplayData(const platformrec::ReplayFrame& frame) {
  for (int w = 0; w < kPlaybackWindows; ++w) {
    if (m_vssReplay[w].file.empty() || m_vssReplay[w].file != frame.file) continue;
    // The stamp is read for the log alone; audio goes on to the player like the other frames.
    if (frame.media == 1) {
      uint32_t stamp = 0;
      std::memcpy(&stamp, frame.info, sizeof stamp);
      WriteLog(7, "Recv audio package by file TimeStamp = %u \n", stamp);
    }
    m_pWindows->InputStreamFrame(w, frame.media, frame.data.data(), static_cast<long>(frame.data.size()), frame.info);
    return;
  }
}

// The stop notice comes from the other side, so the record is reset directly and no stop request
// is sent back, unlike in StopPlatformReplay.
void CSearchRecDlg::OnReplayStop(const char* file) {
  if (!file) return;
  // A window stopped here already (its file's end, every player stopped)
  // lets go of the file too.
  for (int w = 0; w < kPlaybackWindows; ++w) {
    if (m_vssReplay[w].file != file) continue;
    if (m_pWindows->IsPlaying(w)) m_pWindows->StopWindow(w);
    m_vssReplay[w] = platformrec::VssReplayWindow();
    return;
  }
}

// The result tells whether the window holds a platform file, not whether a request was sent: a
// command without a platform counterpart still returns true.
bool CSearchRecDlg::OnPlatformWindowCommand(int window, int command, int value) {
  if (window < 0 || window >= kPlaybackWindows || m_vssReplay[window].file.empty()) return false;
  const platformrec::VssReplayWindow& v = m_vssReplay[window];
  const platformrec::PlatformRequest request = platformrec::RequestOfCommand(command, value);
  const std::string key = v.Key();
  const int word40 = v.Word(40), word44 = v.Word(44);
  switch (request.kind) {
    case platformrec::PlatformRequest::kNone: return true;
    case platformrec::PlatformRequest::kSpeed:
      Relk_InviteReplaySpeed(v.login, key.c_str(), word40, word44, request.value, v.file.c_str());
      return true;
    case platformrec::PlatformRequest::kSeek:
      Relk_InviteReplaySeek(v.login, key.c_str(), word40, word44, request.value, v.file.c_str());
      return true;
    case platformrec::PlatformRequest::kControl:
      // Stop ends the local player first and then the stream. StopPlatformReplay resets the record
      // that v refers to, so v must not be read after it.
      if (request.value == kRelkStop) {
        m_pWindows->StopWindow(window);
        StopPlatformReplay(window);
      } else {
        Relk_InviteReplayControl(v.login, key.c_str(), word40, word44, request.value, v.file.c_str());
      }
      return true;
  }
  return true;
}

// ------------------------------------------------------------ downloads

bool CSearchRecDlg::StartPlatformDownloadFrom(int row) {
  // Starts the first checked row from the given one on that lies on the current page and is not
  // playing in a window. One file runs at a time; OnDownloadStop calls again with the next row.
  // False means nothing was started.
  const _RELK_DEV_ITEM& item = m_pVssDevInfo->item;
  const std::string key = platformrec::DeviceKey(item);
  const intptr_t login = m_pDevListDlg->GetVssUserId(m_pVssDevInfo);
  for (int r = std::max(row, 0); r < m_pList->GetItemCount(); ++r) {
    // List rows count from the top of the page: with PageBegin() at 20, list row 3 is rows[23].
    const int index = m_paging.PageBegin() + r;
    if (!m_pList->GetCheck(r) || index >= m_paging.PageEnd()) continue;
    const std::string name = m_paging.rows[index].FilePath;
    // A file that a window plays now is skipped; one played before is not.
    bool playing = false;
    for (int w = 0; w < kPlaybackWindows; ++w) playing |= m_vssReplay[w].file == name && m_pWindows->IsPlaying(w);
    if (playing) continue;
    if (!m_pDownloadFeed)
      m_pDownloadFeed = std::make_unique<platformrec::DownloadFeed>(
          [this](const platformrec::DownloadFeed::Chunk& c) { OnDownloadData(c); });
    // A refusal ends the walk instead of trying the next checked row. The download state below is
    // set after this point, so a refused file leaves it unchanged.
    if (!Relk_InviteDloadStart(login, key.c_str(), item.nDefStream, platformrec::DeviceChannel(item), 1,
                               name.c_str())) {
      WriteLog(3, "CSearchRecDlg: the platform refused the download of %s", name.c_str());
      return false;
    }
    if (!CreateMultiLevelDir(m_strSavePath.c_str()))
      WriteLog(3, "CSearchRecDlg: cannot create the download folder %s", m_strSavePath.c_str());
    m_platformDownload.Start(name, m_strSavePath);
    m_platformDownloadLogin = login;
    m_nDownloadRow = r;
    // Zero makes the first chunk show its progress at once, since the time since then exceeds the
    // 800 ms limit.
    m_dwLastProgress = 0;
    return true;
  }
  return false;
}

void CSearchRecDlg::OnPlatformDownloadButton() {
  // The button starts or cancels, depending on m_bDownload. The search is locked only if a
  // download really started.
  if (!m_bDownload) {
    if (StartPlatformDownloadFrom(0)) LockSearch(true);
    return;
  }
  LockSearch(false);
  if (m_nDownloadRow >= 0 && m_nDownloadRow < m_pList->GetItemCount())
    m_pList->SetCellText(m_nDownloadRow, 2, LoadString(464));
  const _RELK_DEV_ITEM& item = m_pVssDevInfo->item;
  // The stop names the remote file, so it is sent before Abandon() gives the download up.
  Relk_InviteDloadStop(m_pDevListDlg->GetVssUserId(m_pVssDevInfo), platformrec::DeviceKey(item).c_str(),
                       item.nDefStream, platformrec::DeviceChannel(item), m_platformDownload.Remote().c_str());
  m_platformDownload.Abandon();  // what came stays as ".tmp"
}

void CSearchRecDlg::OnDownloadData(const platformrec::DownloadFeed::Chunk& chunk) {
  if (!m_bDownload) return;
  // A chunk that the running download does not accept changes neither the progress text nor its
  // timer.
  if (!m_platformDownload.Append(chunk.remote, chunk.data.data(), chunk.data.size(), chunk.total)) return;
  const int64_t now = QDateTime::currentMSecsSinceEpoch();
  // Limits the list updates: after one at 1000 ms, a chunk at 1800 ms is stored without new text,
  // and one at 1801 ms updates the row.
  if (now - m_dwLastProgress <= 800 || m_nDownloadRow < 0 || m_nDownloadRow >= m_pList->GetItemCount()) return;
  m_dwLastProgress = now;
  m_pList->SetCellText(m_nDownloadRow, 2,
                       QString::fromStdString(
                           recdownload::ProgressText(LoadString(496).toStdString(),
                                                     static_cast<int64_t>(m_platformDownload.Received()),
                                                     static_cast<int64_t>(chunk.total))));
}

// Nothing more comes from a server that is gone: what came stays as ".tmp",
// the row says the download failed, and the rows after it wait for the
// operator.
void CSearchRecDlg::OnPlatformServerLost(intptr_t login) {
  if (m_bDownload && m_platformDownload.Running() && m_platformDownloadLogin == login) {
    m_platformDownload.Abandon();
    if (m_nDownloadRow >= 0 && m_nDownloadRow < m_pList->GetItemCount())
      m_pList->SetCellText(m_nDownloadRow, 2, LoadString(506));
    LockSearch(false);
  }
  // One login can feed several windows, so the loop runs through them all. No stop is sent, as the
  // server is gone.
  for (int w = 0; w < kPlaybackWindows; ++w) {
    if (m_vssReplay[w].file.empty() || m_vssReplay[w].login != login) continue;
    if (m_pWindows->IsPlaying(w)) m_pWindows->StopWindow(w);
    m_vssReplay[w] = platformrec::VssReplayWindow();
  }
}

// The notice must name the file being downloaded, so a late one for an earlier file cannot close
// the current download.
void CSearchRecDlg::OnDownloadStop(const char* file, bool serverLost) {
  if (!file || !m_bDownload || !m_platformDownload.Running() || m_platformDownload.Remote() != file) return;
  if (serverLost) m_platformDownload.Abandon();
  // Finish() is not reached after a lost server, because the download was abandoned just above.
  const bool complete = !serverLost && m_platformDownload.Finish();
  if (m_nDownloadRow >= 0 && m_nDownloadRow < m_pList->GetItemCount())
    m_pList->SetCellText(m_nDownloadRow, 2, LoadString(complete ? 494 : 506));
  // Carries the batch on: after row 2 the search resumes at row 3. The page is unlocked when no
  // further file starts.
  if (!StartPlatformDownloadFrom(m_nDownloadRow + 1)) LockSearch(false);
}

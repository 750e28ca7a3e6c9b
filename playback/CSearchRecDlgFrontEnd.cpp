// The record search page on the device's own storage: the file search by
// pages, a recorder channel's day, the relay peers waiting for a device's
// file list, and the downloads of the device's files.
#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QTimeEdit>

#include <cstring>
#include <mutex>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "playback/CFrontEndRecords.h"
#include "playback/CPlayBackTollBar.h"
#include "playback/CSearchRecDlg.h"
#include "playback/RecDownloads.h"
#include "recording/RecordPaths.h"
#include "sdk/mirtel/IMirtelCtrl.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CGdipButton.h"
#include "ui/CReportCtrl.h"
#include "ui/CTransparentStatic.h"
#include "ui/FitRows.h"

namespace {
// Cells 0 and 1 of a device row hold the path and the length; this one takes the download state.
constexpr int kStatusColumn = 2;
constexpr int kPendingCheckMs = 1000;

// Record fields are fixed char arrays that may fill their whole size without a terminator, so the
// length is bounded by n. FIELD takes that bound from sizeof, which works only on a real array
// member; a pointer would give the pointer's size.
std::string Field(const char* f, size_t n) { return std::string(f, strnlen(f, n)); }
#define FIELD(rec, f) Field((rec).f, sizeof(rec).f)

// 5 March 2024, 07:08:09 becomes "20240305 07:08:09". The download by time formats its range
// itself, without the blank and the colons.
std::string RequestTime(const QDateTime& t) { return t.toString("yyyyMMdd HH:mm:ss").toStdString(); }
}  // namespace

CMsgTarget* CSearchRecDlg::FrontEndTarget() const { return m_pFrontEnd.get(); }

// Starts a fresh search of the chosen device's files. Only page 0 is asked for here;
// OnSearchRemoteRecFileResponse asks for each following page when the one before it has arrived.
void CSearchRecDlg::OnFrontEndSearch() {
  auto* pageText = static_cast<CTransparentStatic*>(Ctrl(IDC_PAGE_TEXT));
  // A recorder channel is searched by day on the timeline; a file search
  // of it would only bring an answer nobody waits for.
  if (m_oDevInfo.DevType == DEV_TYPE_NVR && m_oDevInfo.CurNVRChannel > 0) {
    pageText->SetTextW(QString());
    return Message(330);
  }
  WriteLog(6, "CSearchRecDlg::OnBnClickedBtnSearch():Begin search remote record file.");
  m_nRemotePageCount = 0;
  m_nRemotePage = 0;
  // Has to be set before an answer comes in, because the response handler drops file lists while
  // this flag is false.
  m_bFrontEndList = true;
  // SearchRemoteRecFile also returns 0 when the device has no control, so the pointer is tested as
  // well; otherwise the operator would see neither rows nor a message.
  if (SearchRemoteRecFile(0, 1) != 0 || !m_oDevInfo.pMirtelCtrl) {
    Message(490);
    pageText->SetTextW(QString());
  }
}

// Sends the request for one page, counted from 0, and returns the send result; the rows come later
// through OnSearchRemoteRecFileResponse. A nonzero clearList empties the list and its paging rows
// together, while the follow-up pages pass 0 so that their rows add to those already shown.
long CSearchRecDlg::SearchRemoteRecFile(int page, int clearList) {
  if (clearList) {
    m_pList->setUpdatesEnabled(false);
    m_pList->RemoveRows();
    m_paging.rows.clear();
    m_pList->setUpdatesEnabled(true);
  }
  // Holds the rows of one answer only; the rows gathered over all pages are in m_paging.rows.
  m_lstRecFile.clear();
  const recsearch::RecFileCriteria c = CriteriaFromPage();
  frontend::FileSearchCriteria fc;
  fc.recType = c.recType;
  fc.start = RequestTime(static_cast<QDateTimeEdit*>(Ctrl(IDC_TIME_FROM))->dateTime());
  fc.end = RequestTime(static_cast<QDateTimeEdit*>(Ctrl(IDC_TIME_TO))->dateTime());
  fc.media = c.media;
  fc.stream = c.stream;
  fc.minSize = c.minSize;
  fc.maxSize = c.maxSize;
  const std::string text = frontend::FileSearchRequest(fc, page);
  if (!m_oDevInfo.pMirtelCtrl) {
    WriteLog(6, "Search remote record file failed. the device MirtelCtrl is NULL.");
    return 0;
  }
  const long r = m_oDevInfo.pMirtelCtrl->WriteAUXStringEx(m_oDevInfo.MirtelId, "SYSTEM_CONTROL_MESSAGE", 1021, 0,
                                                          text.c_str());
  WriteLog(6, "WriteAUXStringEx: ReturnCode = %d, MirtelId = %ld, MsgType = SYSTEM_CONTROL_MESSAGE, Cmd = %s",
           static_cast<int>(r), static_cast<long>(m_oDevInfo.MirtelId), text.c_str());
  return r;
}

// Handles one page of a device's file list. An answer goes first to a waiting peer, and only one
// that no peer takes can reach the page's list. Returns -1 for text that cannot be parsed,
// otherwise 0, also when the answer is dropped.
long CSearchRecDlg::OnSearchRemoteRecFileResponse(long mirtelId, const std::string& text) {
  auto* pageText = static_cast<CTransparentStatic*>(Ctrl(IDC_PAGE_TEXT));
  WriteLog(6, "CSearchRecDlg::OnSearchRemoteRecFileResponse(): recv remote rec file response,begin parse...");
  frontend::FileListAnswer answer;
  if (!frontend::ParseFileListAnswer(text, &answer)) {
    WriteLog(6, "CSearchRecDlg::OnSearchRemoteRecFileResponse():Parse remote rec file failed.");
    pageText->SetTextW(QString());
    return -1;
  }
  m_nFileCount = answer.fileCount;
  // A peer waiting for this device takes the answer; another device's
  // answer never reaches it.
  if (m_lstPendingSearch.AnswerFor(mirtelId, answer)) {
    // The timer serves the waiting peers only, so it ends with the last of them;
    // AddPendingPlatformSearch starts it again.
    if (m_lstPendingSearch.Empty()) m_pFrontEnd->KillTimer(CFrontEndRecords::kPendingTimer);
    return 0;
  }
  // Catches an answer that arrives after the operator chose another device or after the list
  // stopped being a device's list. Its rows would otherwise mix with recordings of another source.
  if (!m_bFrontEndList || mirtelId != m_oDevInfo.MirtelId) {
    WriteLog(6, "CSearchRecDlg::OnSearchRemoteRecFileResponse(): answer of MirtelId=%ld not asked for, dropped",
             mirtelId);
    return 0;
  }
  WriteLog(6, "CSearchRecDlg::OnSearchRemoteRecFileResponse(): recv remote rec file response,record file count=%d",
           m_nFileCount);
  if (m_nFileCount < 1) {
    Message(489);
    pageText->SetTextW(QString());
    return 0;
  }
  m_lstRecFile = std::move(answer.rows);
  // Taken before the merge, so that the comparison below shows whether this page added a row at
  // all. A device that repeats the same page would otherwise be asked again until the page count
  // is reached.
  const size_t before = m_paging.rows.size();
  if (!m_lstRecFile.empty()) {
    Ctrl(IDC_BTN_STOP_DOWNLOAD)->setEnabled(true);
    Ctrl(IDC_BTN_DOWNLOAD)->setEnabled(true);
    AppendRemoteRows();
  }
  m_nRemotePageCount = frontend::RemotePageCount(m_nFileCount);
  // Pages received so far, which is also the index of the next page to ask for. With 3 pages the
  // first answer makes it 1 and page 1 is requested, the second makes it 2 and page 2 is
  // requested, and the third makes it 3, which ends the fetching.
  ++m_nRemotePage;
  // The device's count does not drive the fetching alone: a page that
  // brings nothing new ends it.
  if (m_paging.rows.size() == before) return 0;
  if (m_nRemotePage < m_nRemotePageCount && mirtelId == m_oDevInfo.MirtelId) SearchRemoteRecFile(m_nRemotePage, 0);
  return 0;
}

// Adds the rows of the latest answer to m_paging.rows and shows only those. List row i must stay
// m_paging.rows[i], since StartDownloadFrom reads the tick from the one and the path from the
// other. With 20 rows present and 5 new ones, the loop runs from 20 to 24.
void CSearchRecDlg::AppendRemoteRows() {
  const size_t first = m_paging.rows.size();
  frontend::AppendNewRows(m_paging.rows, m_lstRecFile);
  m_pList->setUpdatesEnabled(false);
  for (size_t i = first; i < m_paging.rows.size(); ++i) {
    const int row = m_pList->AddRow(m_pList->GetItemCount(), kavo::FromGbk(m_paging.rows[i].FilePath));
    m_pList->SetCellText(row, 1, kavo::FromGbk(m_paging.rows[i].FileLength));
  }
  m_pList->setUpdatesEnabled(true);
  // Counts the rows actually gathered, unlike m_nFileCount, which is the number the device
  // reported.
  m_paging.fileCount = static_cast<int>(m_paging.rows.size());
  static_cast<CTransparentStatic*>(Ctrl(IDC_PAGE_TEXT))
      ->SetTextW(QString("%1: %2").arg(LoadString(1501)).arg(m_pList->GetItemCount()));
}

// Asks a recorder for one channel's day. The answer arrives in OnQueryNVRRecFileResponse, which
// looks for a timeline row with the device's key and this channel, so that row has to be set up
// for the answer to be shown. A missing device or control is logged and returns 0.
long CSearchRecDlg::SearchNVRRecByDate(DevInfo* dev, _REC_DAY_INFO day) {
  if (!dev || !dev->pMirtelCtrl) {
    WriteLog(6, "SearchNVRRecByDate:Search NVR record file failed. the device MirtelCtrl is NULL.");
    return 0;
  }
  const std::string text = frontend::DaySearchRequest(day.channel, day.year, day.month, day.day);
  return dev->pMirtelCtrl->WriteAUXStringEx(dev->MirtelId, "NVR_REPLAY_MESSAGE", 3001, 0, text.c_str());
}

long CSearchRecDlg::OnQueryNVRRecFileResponse(long mirtelId, const std::string& text) {
  WriteLog(6, "CSearchRecDlg::OnQueryNVRRecFileResponse(): recv remote NVR rec file response,begin parse...");
  frontend::DayMapAnswer answer;
  if (!frontend::ParseDayMapAnswer(text, &answer)) {
    WriteLog(6, "CSearchRecDlg::OnQueryNVRRecFileResponse():Parse remote NVR rec file failed.");
    return -1;
  }
  std::string key, name;
  {
    // The key and the name are copied out under the lock, so the list is free again before the
    // timeline is touched.
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (const DevInfo& d : g_lstDevInfo) {
      if (d.MirtelId != mirtelId || d.DevType != DEV_TYPE_NVR || d.CurNVRChannel != answer.channel) continue;
      // At most 31 characters of the address are compared with row.key, so a row for a longer
      // address matches only if its key was cut the same way.
      key = FIELD(d, IPAddr).substr(0, 31);
      name = FIELD(d, DevName);
      break;
    }
  }
  // No listed recorder has this id with the answer's channel as its current one, so there is no
  // row to look for.
  if (key.empty()) return 0;
  for (int r = 0; r < kTimelineRows; ++r) {
    _PB_STATUS& row = m_rows.Row(r);
    if (row.key != key || row.dayInfo.channel != answer.channel) continue;
    std::string map = answer.map;
    // The map has one character per minute, and SetRowRecord gets it without a length, so it is
    // brought to exactly one day. A map of 600 characters covers the minutes up to 09:59 and the
    // rest is filled with kMapNone; a longer one is cut.
    map.resize(kMinutesPerDay, kMapNone);
    row.dayInfo.minuteMap = map;
    if (!m_pTimeBar) return 0;
    m_pTimeBar->ClearRow(r);
    m_pTimeBar->SetRowRecord(map.c_str(), name.c_str(), r);
    // The date is the one kept in the row, not one read from the answer.
    m_pTimeBar->SetRowDate(r, row.dayInfo.year, row.dayInfo.month, row.dayInfo.day);
    return 0;
  }
  return 0;
}

// Queues a peer's callback until the device's next file list or the timeout. One timer serves the
// whole queue, so it is started only when it is not running yet.
void CSearchRecDlg::AddPendingPlatformSearch(long mirtelId, frontend::PendingPlatformSearches::Answer answer) {
  m_lstPendingSearch.Add(mirtelId, std::move(answer));
  if (!m_pFrontEnd->IsTimerActive(CFrontEndRecords::kPendingTimer))
    m_pFrontEnd->SetTimer(CFrontEndRecords::kPendingTimer, kPendingCheckMs);
}

// Drops the peers that have waited too long and stops the timer once nobody is left. A peer
// answered in time has already left the queue in OnSearchRemoteRecFileResponse.
void CSearchRecDlg::ExpirePendingPlatformSearches() {
  const int failed = m_lstPendingSearch.ExpireOlderThanTimeout();
  if (failed) WriteLog(6, "CSearchRecDlg: %d platform record searches timed out", failed);
  if (m_lstPendingSearch.Empty()) m_pFrontEnd->KillTimer(CFrontEndRecords::kPendingTimer);
}

// --- downloads

void CSearchRecDlg::LockSearch(bool lock) {
  // The Download button is left out on purpose: during a download it is the stop button. Unlocking
  // enables all three first, and the code below then corrects the two page buttons.
  for (int id : {IDC_BTN_QUERY, IDC_BTN_PREV, IDC_BTN_NEXT}) Ctrl(id)->setEnabled(!lock);
  // A device's list is one growing list without pages of its own.
  if (!lock && m_bFrontEndList) {
    Ctrl(IDC_BTN_PREV)->setEnabled(false);
    Ctrl(IDC_BTN_NEXT)->setEnabled(false);
  } else if (!lock) {
    UpdatePageButtons();
  }
  m_pList->SetCheckMode(lock ? 3 : 1);
  // OnBnClickedBtnDownload reads this flag to tell a stop from a start, and the download events
  // are ignored while it is 0.
  m_bDownload = lock ? 1 : 0;
  // The button draws its own caption: the kit's caption, not the widget text.
  static_cast<CGdipButton*>(Ctrl(IDC_BTN_DOWNLOAD))->SetCaption(LoadString(lock ? 464 : 465));
  // The other caption may be the longer one in this language.
  kavo::ui::FitRowsToTexts(this);
}

void CSearchRecDlg::OnBnClickedBtnDownload() {
  if (m_bVssMode) return OnPlatformDownloadButton();
  if (m_bDownload) {
    // The operator's stop: the partial file is never renamed nor called
    // complete, and no further row starts.
    if (m_pDownloadCtrl) m_pDownloadCtrl->StopDownload(m_lDownloadId);
    if (m_nDownloadRow >= 0 && m_nDownloadRow < m_pList->GetItemCount())
      m_pList->SetCellText(m_nDownloadRow, kStatusColumn, LoadString(464));
    // With no current row, a late event or progress report of the stopped download fails the
    // checks in its handler and starts nothing.
    m_nDownloadRow = -1;
    m_lDownloadId = 0;
    m_pDownloadCtrl = nullptr;
    LockSearch(false);
    return;
  }
  if (!m_bFrontEndList) return;  // local files are already here
  m_bQueueDone = 0;
  // The scan begins at the row after the one given, so -1 makes it begin at row 0.
  StartDownloadFrom(-1);
}

// Starts the next ticked row after the given one and returns true once the device accepts it;
// OnDownloadEvent calls it again when that file ends. With rows 1, 4 and 6 ticked, -1 starts row 1
// and its end starts row 4. If row 4 is refused, it is marked as failed and row 6 is tried in the
// same call. False means that no row is left.
bool CSearchRecDlg::StartDownloadFrom(int after) {
  IMirtelCtrl* ctrl = m_oDevInfo.pMirtelCtrl;
  const long id = m_oDevInfo.MirtelId;
  // The smaller count keeps the index valid in both the list and m_paging.rows.
  const int rows = std::min<int>(m_pList->GetItemCount(), static_cast<int>(m_paging.rows.size()));
  for (int r = after + 1; r < rows; ++r) {
    if (!m_pList->GetCheck(r)) continue;
    const std::string& remote = m_paging.rows[r].FilePath;
    const std::string local = recdownload::RemoteFileLocalPath(m_strSavePath, remote);
    // A missing control or an empty local path is given an error code of its own, so that both
    // take the same branch as a refusal by the device.
    const long ret = !ctrl           ? static_cast<long>(MIRTEL_E_UNKNOWN_ID)
                     : local.empty() ? static_cast<long>(MIRTEL_E_BAD_ARGUMENT)
                                     : ctrl->DownloadFile(id, 0, remote.c_str(), local.c_str());
    if (ret != 0) {
      WriteLog(6, "Download failed. MirtelId=%ld, ret=%d, RemoteFilePath = %s", id, static_cast<int>(ret),
               remote.c_str());
      m_pList->SetCellText(r, kStatusColumn, LoadString(506));
      continue;
    }
    // Accepted, not done: the event says how it ended.
    WriteLog(6, "Download started. RemoteFilePath = %s", remote.c_str());
    // Only the first accepted row locks the page; the rows after it find it locked already.
    if (!m_bDownload) LockSearch(true);
    m_nDownloadRow = r;
    // The id and the control are kept apart from m_oDevInfo, so that a stop reaches the device the
    // download was started on.
    m_lDownloadId = id;
    m_pDownloadCtrl = ctrl;
    m_szDownloadLocal = local;
    m_pList->SetCellText(r, kStatusColumn, LoadString(496));
    return true;
  }
  // The queue has run out. The page is unlocked only if a download had locked it; a click with
  // nothing ticked never did.
  m_bQueueDone = 1;
  m_nDownloadRow = -1;
  m_pDownloadCtrl = nullptr;
  if (m_bDownload) LockSearch(false);
  return false;
}

long CSearchRecDlg::OnDownloadEvent(long mirtelId, long type) {
  const char* outcome = type == MIRTEL_STATUS_DOWNLOAD_DONE     ? "finished"
                        : type == MIRTEL_STATUS_DOWNLOAD_FAILED ? "failed"
                                                                : "reported";
  // The event is logged before it is checked against the running download, so the row index may be
  // -1 or stale here and must not be used untested.
  const bool rowKnown = m_nDownloadRow >= 0 && m_nDownloadRow < static_cast<int>(m_paging.rows.size());
  WriteLog(6, "CSearchRecDlg: download %s. MirtelId=%ld, event=%ld, RemoteFilePath = %s", outcome, mirtelId, type,
           rowKnown ? m_paging.rows[m_nDownloadRow].FilePath.c_str() : "");
  if (!m_bDownload || mirtelId != m_lDownloadId || m_nDownloadRow < 0) return 0;
  // Other states are only logged; the row stays current until its download is done or has failed.
  if (type != MIRTEL_STATUS_DOWNLOAD_DONE && type != MIRTEL_STATUS_DOWNLOAD_FAILED) return 0;
  if (m_nDownloadRow < m_pList->GetItemCount())
    m_pList->SetCellText(m_nDownloadRow, kStatusColumn, LoadString(type == MIRTEL_STATUS_DOWNLOAD_DONE ? 494 : 506));
  // Comes after the status text because it moves m_nDownloadRow on to the next row. A failed file
  // does not end the queue.
  StartDownloadFrom(m_nDownloadRow);
  return 0;
}

// Shows the received and total amounts in the current row's status cell. Reports for another
// device, or with no download running, are ignored with 0; only unreadable text gives -1.
long CSearchRecDlg::OnDownloadProgress(long mirtelId, const std::string& text) {
  int64_t received = 0, total = 0;
  if (!recdownload::ParseDownloadProgress(text, &received, &total)) {
    WriteLog(6, "CSearchRecDlg::OnDownloadProgress():Parse download progress file failed.");
    return -1;
  }
  if (!m_bDownload || mirtelId != m_lDownloadId || m_nDownloadRow < 0 || m_nDownloadRow >= m_pList->GetItemCount())
    return 0;
  m_pList->SetCellText(m_nDownloadRow, kStatusColumn,
                       QString::fromStdString(
                           recdownload::ProgressText(LoadString(496).toStdString(), received, total)));
  return 0;
}

// Asks the recorder for a range of one day as a single local file. It works on m_oDlDevInfo, the
// target kept for downloads by time, and not on the device of the file search.
void CSearchRecDlg::OnBnClickedBtnDownloadByTime() {
  IMirtelCtrl* ctrl = m_oDlDevInfo.pMirtelCtrl;
  if (!ctrl || m_oDlDevInfo.MirtelId < 1) return;
  const QDate day = static_cast<QDateEdit*>(Ctrl(IDC_DAY))->date();
  const QTime from = static_cast<QTimeEdit*>(Ctrl(IDC_DL_START))->time();
  const QTime to = static_cast<QTimeEdit*>(Ctrl(IDC_DL_END))->time();
  // Both times belong to the same day, so a range over midnight such as 23:00 to 01:00 is refused,
  // and so is an empty one such as 10:00 to 10:00.
  if (from >= to) return Message(1479);
  const std::string folder = recdownload::ByTimeFolder(m_strRecordRoot, FIELD(m_oDlDevInfo, DevId),
                                                       FIELD(m_oDlDevInfo, DevName));
  // A failure here is only logged and the request still goes out; what the operator sees depends
  // on the result of DownloadByTime.
  if (!CreateMultiLevelDir(folder.c_str())) WriteLog(3, "DownloadByTime: cannot create %s", folder.c_str());
  // The two parts are joined without a separator, so the folder has to end with one.
  const std::string local = folder + recdownload::ByTimeFileName(day.year(), day.month(), day.day(), from.hour(),
                                                                 from.minute(), from.second(), to.hour(), to.minute(),
                                                                 to.second());
  // 07:00:00 on 5 March 2024 becomes "20240305070000".
  const std::string start = QDateTime(day, from).toString("yyyyMMddHHmmss").toStdString();
  const std::string end = QDateTime(day, to).toString("yyyyMMddHHmmss").toStdString();
  const long r = ctrl->DownloadByTime(m_oDlDevInfo.MirtelId, m_oDlDevInfo.CurNVRChannel, start.c_str(), end.c_str(),
                                      local.c_str());
  WriteLog(6, "DownloadByTime: ret=%ld, MirtelId=%ld, %s - %s, %s", r, static_cast<long>(m_oDlDevInfo.MirtelId),
           start.c_str(), end.c_str(), local.c_str());
  if (r == MIRTEL_E_REPLAYING) return Message(1480);
  if (r != 0) return Message(506);
  // Set only once the device has accepted. A nonzero id means that a download by time is running,
  // and it selects the progress reports that belong to it.
  m_lByTimeId = m_oDlDevInfo.MirtelId;
  static_cast<CTransparentStatic*>(Ctrl(IDC_DL_STATUS))->SetTextW(LoadString(496));
  static_cast<CTransparentStatic*>(Ctrl(IDC_DL_PROGRESS))->SetTextW("0");
}

void CSearchRecDlg::OnBnClickedBtnStopDownload() {
  if (!m_oDlDevInfo.pMirtelCtrl || m_lByTimeId == 0) return;
  m_oDlDevInfo.pMirtelCtrl->StopDownloadByTime(m_lByTimeId, m_oDlDevInfo.CurNVRChannel);
  // Later progress reports no longer match, so they cannot overwrite the stopped status.
  m_lByTimeId = 0;
  static_cast<CTransparentStatic*>(Ctrl(IDC_DL_STATUS))->SetTextW(LoadString(464));
}

// Takes a percentage or MIRTEL_PROGRESS_FAILED. Both 100 and the failure value end the download
// and clear the id, so anything reported afterwards is dropped by the first check.
void CSearchRecDlg::OnDownloadByTimeProgress(long mirtelId, long value) {
  if (mirtelId != m_lByTimeId || m_lByTimeId == 0) return;
  if (value == 100 || value == MIRTEL_PROGRESS_FAILED) {
    static_cast<CTransparentStatic*>(Ctrl(IDC_DL_STATUS))->SetTextW(LoadString(value == 100 ? 494 : 506));
    m_lByTimeId = 0;
  }
  // A hidden field is not updated on every report, but 100 is written regardless, so it does not
  // show an old figure when it appears again. A value such as 130 is shown as 100.
  if (Ctrl(IDC_DL_PROGRESS)->isVisible() || value == 100)
    static_cast<CTransparentStatic*>(Ctrl(IDC_DL_PROGRESS))->SetTextW(QString::number(std::clamp(value, 0L, 100L)));
}

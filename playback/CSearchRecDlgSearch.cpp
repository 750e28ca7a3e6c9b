// The record search page: Query, the result list and its pages, a row's
// double click, and the choice of the device the page works on.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>

#include <cstring>

#include "core/Log.h"
#include "core/Settings.h"
#include "live/VssDevInfo.h"
#include "playback/CPlayBackTollBar.h"
#include "playback/CSearchRecDlg.h"
#include "playback/IPlaybackWindows.h"
#include "recording/RecordPaths.h"
#include "sys/HandOff.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CGdipButton.h"
#include "ui/CReportCtrl.h"
#include "ui/CTransparentStatic.h"

namespace {
QString PathText(const std::string& gbk) { return kavo::FromGbk(gbk); }

// The whole trimmed text must parse as a number: "2048" gives 2048, while an empty field, "10 MB"
// or a value beyond 64 bits gives -1, the mark for no limit. The cast is unchecked, so the widget
// must be a QLineEdit.
int64_t SizeLimit(const QWidget* edit) {
  bool ok = false;
  const qlonglong v = static_cast<const QLineEdit*>(edit)->text().trimmed().toLongLong(&ok);
  return ok ? v : -1;
}

// A char array can be filled to its last byte without a closing zero, so the length is bounded by
// n.
std::string Field(const char* f, size_t n) { return std::string(f, strnlen(f, n)); }
}  // namespace

// Reads widgets, so it must run on the GUI thread. Combo choices are passed on as bare indexes, so
// the order of the combo entries is part of their meaning.
recsearch::RecFileCriteria CSearchRecDlg::CriteriaFromPage() const {
  recsearch::RecFileCriteria c;
  const QDateTime from = static_cast<QDateTimeEdit*>(Ctrl(IDC_TIME_FROM))->dateTime();
  const QDateTime to = static_cast<QDateTimeEdit*>(Ctrl(IDC_TIME_TO))->dateTime();
  c.startDate = from.date();
  // The division drops the milliseconds: 08:30:15.900 is 30615900 ms and becomes second 30615.
  c.startSecond = from.time().msecsSinceStartOfDay() / 1000;
  c.endDate = to.date();
  c.endSecond = to.time().msecsSinceStartOfDay() / 1000;
  c.source = static_cast<QComboBox*>(Ctrl(IDC_COMBO_SOURCE))->currentIndex();
  c.recType = static_cast<QComboBox*>(Ctrl(IDC_COMBO_TYPE))->currentIndex();
  c.media = static_cast<QComboBox*>(Ctrl(IDC_COMBO_MEDIA))->currentIndex();
  c.stream = static_cast<QComboBox*>(Ctrl(IDC_COMBO_STREAM))->currentIndex();
  c.minSize = SizeLimit(Ctrl(IDC_EDIT_MIN));
  c.maxSize = SizeLimit(Ctrl(IDC_EDIT_MAX));
  return c;
}

// The paging state and the visible list are emptied together, because a double click uses a list
// row to index m_paging.rows.
void CSearchRecDlg::ResetResultList() {
  m_paging.Reset();
  Ctrl(IDC_BTN_PREV)->setEnabled(false);
  Ctrl(IDC_BTN_NEXT)->setEnabled(false);
  m_pList->RemoveRows();
  Ctrl(IDC_BTN_STOP_DOWNLOAD)->setEnabled(false);
}

void CSearchRecDlg::OnBnClickedBtnSearch() {
  auto* pageText = static_cast<CTransparentStatic*>(Ctrl(IDC_PAGE_TEXT));
  // While the walk of the local records runs the button stops it.
  if (m_bLocalSearching) {
    WriteLog(6, "CSearchRecDlg::OnBnClickedBtnSearch(): the local record search is stopped.");
    StopLocalSearch();
    pageText->SetTextW(QString());
    return;
  }
  if (!m_oDevInfo.DevName[0] && !m_pVssDevInfo->item.szIP[0]) return Message(485);
  const recsearch::RecFileCriteria c = CriteriaFromPage();
  // Seconds are compared only within one day: 1 May 20:00 to 2 May 06:00 passes although 72000 is
  // above 21600. Equal ends pass too.
  if (c.startDate > c.endDate || (c.startDate == c.endDate && c.startSecond > c.endSecond)) return Message(491);
  ResetResultList();
  pageText->SetTextW(LoadString(507));
  // The answer fills the list when it comes.
  if (m_bVssMode) {
    m_paging.pageIndex = 0;
    SearchPlatformRecFile(m_paging.pageIndex);
    return;
  }
  m_bFrontEndList = false;
  // Only a device's records can be downloaded; its search enables the
  // button again once records come.
  Ctrl(IDC_BTN_DOWNLOAD)->setEnabled(false);
  if (c.source == 1) return OnFrontEndSearch();
  WriteLog(6, "CSearchRecDlg::OnBnClickedBtnSearch():Begin search local record file.");
  StartLocalSearch();
}

// The walk of the record tree runs on a thread of its own; its answer comes
// back to OnLocalSearchDone, and the page shows that it searches meanwhile.
void CSearchRecDlg::StartLocalSearch() {
  // The former thread must be joined first: assigning to a std::thread that is still joinable ends
  // the program.
  StopLocalSearch();
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  m_localCancel = cancel;
  // The serial ties an answer to its search. From 4, the stop above makes it 5 and this search
  // gets 6; a later stop makes it 7, so answer 6 no longer matches.
  const unsigned serial = ++m_nLocalSearch;
  m_bLocalSearching = true;
  static_cast<CGdipButton*>(Ctrl(IDC_BTN_QUERY))->SetCaption(LoadString(kStopSearchText));
  // The captures copy the device and read the criteria here, before the thread starts, so the walk
  // touches no widget and later changes on the page do not reach it.
  m_localSearch = std::thread([this, dev = m_oDevInfo, c = CriteriaFromPage(), cancel, serial] {
    auto rows = std::make_shared<std::vector<_REC_FILE_INFO>>();
    const int message = recsearch::SearchLocalRecFile(dev, c, rows.get(), cancel.get());
    // Widgets belong to the GUI thread, so the answer is queued to this object's thread. The
    // shared pointer keeps the rows alive after the worker has ended.
    QMetaObject::invokeMethod(this, KAVO_HANDED_OFF([this, serial, message, rows] {
                                OnLocalSearchDone(serial, message, std::move(*rows));
                              }),
                              Qt::QueuedConnection);
  });
}

// Blocks until the walk returns, so the flag is set before the join; otherwise the page would wait
// for the whole walk. With no search running, the button is left alone.
void CSearchRecDlg::StopLocalSearch() {
  if (m_localCancel) *m_localCancel = true;
  if (m_localSearch.joinable()) m_localSearch.join();
  m_localCancel.reset();
  ++m_nLocalSearch;  // an answer on its way is for a search that is no more
  if (!m_bLocalSearching) return;
  m_bLocalSearching = false;
  static_cast<CGdipButton*>(Ctrl(IDC_BTN_QUERY))->SetCaption(LoadString(kQueryText));
}

void CSearchRecDlg::OnLocalSearchDone(unsigned serial, int message, std::vector<_REC_FILE_INFO> rows) {
  // A walk can post its answer just before it is stopped, and that answer is dropped here. The
  // test must come before StopLocalSearch, which would otherwise end a newer search.
  if (serial != m_nLocalSearch) return;
  StopLocalSearch();
  auto* pageText = static_cast<CTransparentStatic*>(Ctrl(IDC_PAGE_TEXT));
  if (message) {
    // A positive value is the id of the text to show; a negative one ends the search silently.
    if (message > 0) Message(message);
    pageText->SetTextW(QString());
    return;
  }
  if (!rows.empty()) Ctrl(IDC_BTN_STOP_DOWNLOAD)->setEnabled(true);
  m_paging.SetLocalResult(std::move(rows));
  ShowRecFileList();
}

// File lengths are filled in for the shown page alone, not for the whole result. List rows restart
// at 0 on every page, and repainting is held back until the rows are in.
void CSearchRecDlg::ShowPageRows() {
  m_pList->setUpdatesEnabled(false);
  m_pList->RemoveRows();
  for (int i = m_paging.PageBegin(); i < m_paging.PageEnd(); ++i) {
    recsearch::FillFileLength(&m_paging.rows[i]);
    const int row = m_pList->AddRow(m_pList->GetItemCount(), PathText(m_paging.rows[i].FilePath));
    m_pList->SetCellText(row, 1, QString::fromStdString(m_paging.rows[i].FileLength));
  }
  m_pList->setUpdatesEnabled(true);
}

void CSearchRecDlg::UpdatePageButtons() {
  Ctrl(IDC_BTN_NEXT)->setEnabled(m_paging.NextEnabled());
  Ctrl(IDC_BTN_PREV)->setEnabled(m_paging.PrevEnabled());
  static_cast<CTransparentStatic*>(Ctrl(IDC_PAGE_TEXT))->SetTextW(PageText(m_paging.pageCount, m_paging.curPage));
}

// Returns 0 once a paged list is shown. Rows with a page count of 0 are still drawn, but the page
// text is emptied and the result is -1, as for an empty list.
int CSearchRecDlg::ShowRecFileList() {
  auto* pageText = static_cast<CTransparentStatic*>(Ctrl(IDC_PAGE_TEXT));
  m_pList->RemoveRows();
  if (m_paging.rows.empty()) {
    Message(489);
    pageText->SetTextW(QString());
    return -1;
  }
  ShowPageRows();
  if (m_paging.pageCount == 0) {
    pageText->SetTextW(QString());
    return -1;
  }
  UpdatePageButtons();
  return 0;
}

void CSearchRecDlg::OnBnClickedBtnNextPage() {
  if (!m_paging.NextPage()) return;
  ShowPageRows();
  UpdatePageButtons();
}

void CSearchRecDlg::OnBnClickedBtnPrePage() {
  if (!m_paging.PrevPage()) return;
  ShowPageRows();
  UpdatePageButtons();
}

bool CSearchRecDlg::HasFreePlayer() const {
  for (int w = 0; w < ClampSplitCount(m_nSplitCount); ++w)
    if (m_pWindows->Exists(w) && !m_pWindows->IsPlaying(w)) return true;
  return false;
}

int CSearchRecDlg::SelectedListRow() const {
  for (int r = 0; r < m_pList->GetItemCount(); ++r)
    if (m_pList->GetRowState(r) & RR_SELECTED) return r;
  return -1;
}

void CSearchRecDlg::OnNMDblclkListRecord() {
  const int row = SelectedListRow();
  if (!HasFreePlayer() || row < 0) return;
  if (m_bFrontEndList) {  // the device streams its file; its list has no pages
    if (row < static_cast<int>(m_paging.rows.size()))
      PlayRemoteRecFile(m_paging.rows[row].FilePath.substr(0, 1023), row);
    return;
  }
  // The list holds one page, so its start is added: on a page beginning at 20, row 3 is entry 23.
  const int index = m_paging.PageBegin() + row;
  if (index >= m_paging.PageEnd()) return;
  const std::string path = m_paging.rows[index].FilePath.substr(0, 1023);
  if (m_bVssMode) return PlayPlatformRecFile(path);
  const int window = m_pWindows->PlayFile(row, path);
  if (window < 0 || window >= kPlaybackWindows) return;
  StopPlatformReplay(window);  // a platform stream the window ran ends with its reuse
  const int old = m_paging.wndListRow[window];
  // The row remembered for this window may lie past the end of a list that was since refilled with
  // fewer rows.
  if (old >= 0 && old < m_pList->GetItemCount()) m_pList->SetCellText(old, 3, QString());
  m_paging.wndListRow[window] = row;
}

void CSearchRecDlg::OnCbnSelchangeRecSource() {
  // The device's own storage offers pictures too; local files are video.
  auto* media = static_cast<QComboBox*>(Ctrl(IDC_COMBO_MEDIA));
  const bool frontEnd = static_cast<QComboBox*>(Ctrl(IDC_COMBO_SOURCE))->currentIndex() == 1;
  if (frontEnd && media->count() < 3) media->addItem(LoadString(508));
  if (!frontEnd && media->count() > 2) {
    // A chosen picture entry, index 2, is given up for entry 0 before it is removed.
    if (media->currentIndex() > 1) media->setCurrentIndex(0);
    media->removeItem(2);
  }
}

void CSearchRecDlg::SetSearchDevInfo(DevInfo* dev) {
  if (m_bDownload) {
    WriteLog(6, "SetSearchDevInfo: search record refused. m_bDownload=true.");
    return;
  }
  if (!dev) return;
  // Runs before the buttons are set, because the by-time path can store this device in
  // m_oDlDevInfo, which the test below reads.
  if (m_bPlayByTime) SetSearchDevInfoByTime(*dev);
  else SetSearchDevInfoByFile(*dev);
  // A download by time needs a channel of a device with a control.
  const bool target = m_oDlDevInfo.pMirtelCtrl && m_oDlDevInfo.MirtelId >= 1 && m_oDlDevInfo.CurNVRChannel >= 1;
  const bool enable = target && dev->MirtelId >= 1 && dev->CurNVRChannel >= 1;
  Ctrl(IDC_BTN_DL_BY_TIME)->setEnabled(enable);
  Ctrl(IDC_BTN_DL_STOP)->setEnabled(enable);
}

// Picks a timeline row for the channel, then fills it with the day chosen on the page. A negative
// row ends the call before anything is changed.
void CSearchRecDlg::SetSearchDevInfoByTime(const DevInfo& dev) {
  const int channel = DeviceChannel(dev);
  const std::string ip = Field(dev.IPAddr, sizeof dev.IPAddr);
  const int row = m_rows.ChooseRow(ip.substr(0, 31), channel);
  if (row < 0) return;
  if (m_vssRows.Row(row).row != -1) m_vssRows.Row(row).Release();
  const bool cloud = g_nLoginType != 0;
  if (cloud && m_rows.HoldsAssigned(Field(dev.DevId, sizeof dev.DevId).substr(0, 31), channel)) {
    WriteLog(6, "SetSearchDevInfo: search record refused. the device in m_oPBStatus list.");
    return;
  }
  if (!cloud && dev.DevType == DEV_TYPE_NVR) {
    m_oDlDevInfo = dev;
    const std::string id = Field(dev.DevId, sizeof dev.DevId);
    const std::string text = id.empty() ? std::string() : id + "_" + Field(dev.DevName, sizeof dev.DevName);
    static_cast<CTransparentStatic*>(Ctrl(IDC_DL_DEVICE))
        ->SetText(text.substr(0, kavo::GbkPrefixLength(text.c_str(), 63)));
  }
  const QDate date = static_cast<QDateEdit*>(Ctrl(IDC_DAY))->date();
  // A reference to the row's own record: the search fills it in place, and the timeline is drawn
  // from it.
  _REC_DAY_INFO& day = m_rows.Assign(row, dev, channel, date, cloud);
  // A recorder channel's day is asked of the recorder; its answer draws the row.
  if (dev.DevType == DEV_TYPE_NVR) {
    DevInfo target = dev;
    SearchNVRRecByDate(&target, day);
    return;
  }
  recsearch::SearchLocalRecByDate(&day);
  m_pTimeBar->ClearRow(row);
  const int drawn = m_pTimeBar->SetRowRecord(day.minuteMap.c_str(), dev.DevName, row);
  if (drawn != 0) WriteLog(3, "SetSearchDevInfo: the timeline has no row %d (%d)", row, drawn);
  m_pTimeBar->SetRowDate(row, day.year, day.month, day.day);
}

void CSearchRecDlg::SetSearchDevInfoByFile(const DevInfo& dev) {
  auto* source = static_cast<QComboBox*>(Ctrl(IDC_COMBO_SOURCE));
  // Platform mode leaves a single source entry, so both are put back here. The mode flag is
  // cleared at the end, after this test has read it.
  if (m_bVssMode) {
    source->clear();
    source->addItems({LoadString(466), LoadString(467)});
    source->setCurrentIndex(0);
  }
  OnCbnSelchangeRecSource();
  // The walk is stopped before the device changes, or its late answer would list the former
  // device's files under the new name.
  StopLocalSearch();
  ResetResultList();
  static_cast<CTransparentStatic*>(Ctrl(IDC_PAGE_TEXT))->SetTextW(QString());
  m_oDevInfo = dev;
  static_cast<CTransparentStatic*>(Ctrl(IDC_DEVICE_NAME))->SetText(Field(dev.DevName, sizeof dev.DevName));
  m_strSavePath = LocalDownloadFolder(dev, m_strRecordRoot);
  auto* hint = static_cast<CTransparentStatic*>(Ctrl(IDC_HINT));
  if (hint->text().isEmpty()) hint->SetTextW(LoadString(484));
  if (!CreateMultiLevelDir(m_strSavePath.c_str()))
    WriteLog(3, "SetSearchDevInfo: cannot create the download folder %s", m_strSavePath.c_str());
  m_bVssMode = 0;
}

void CSearchRecDlg::SetSearchVssDevInfo(_VSS_DEV_INFO* item) {
  if (m_bDownload || !item) return;
  if (m_bPlayByTime) return SetSearchVssDevInfoByTime(*item);
  auto* source = static_cast<QComboBox*>(Ctrl(IDC_COMBO_SOURCE));
  source->clear();
  source->addItem(LoadString(466));
  source->setCurrentIndex(0);
  Ctrl(IDC_BTN_PLAY_BY_TIME)->setEnabled(true);
  ResetResultList();
  static_cast<CTransparentStatic*>(Ctrl(IDC_PAGE_TEXT))->SetTextW(QString());
  *m_pVssDevInfo = *item;
  m_pVssDevInfo->pPlayer = nullptr;  // the copy never owns the item's player
  const std::string mac = Field(item->item.szMac, sizeof item->item.szMac);
  const std::string ip = Field(item->item.szIP, sizeof item->item.szIP);
  static_cast<CTransparentStatic*>(Ctrl(IDC_DEVICE_NAME))->SetText(Field(item->item.szName, sizeof item->item.szName));
  auto* hint = static_cast<CTransparentStatic*>(Ctrl(IDC_HINT));
  if (hint->text().isEmpty()) hint->SetTextW(LoadString(484));
  auto* media = static_cast<QComboBox*>(Ctrl(IDC_COMBO_MEDIA));
  // Choices 0 and 1 survive the rebuilt list; pictures, index 2, are not offered here and fall
  // back to 0.
  const int keep = media->currentIndex() < 2 ? media->currentIndex() : 0;
  media->clear();
  media->addItems({LoadString(472), LoadString(473)});
  media->setCurrentIndex(keep);
  m_bVssMode = 1;
  Ctrl(IDC_BTN_DOWNLOAD)->setEnabled(true);
  std::string server;
  if (!GetVssServerName(mac, ip, &server)) server = "NoName";
  m_strSavePath = PlatformDownloadFolder(server, Field(item->item.szName, sizeof item->item.szName), m_strRecordRoot);
}

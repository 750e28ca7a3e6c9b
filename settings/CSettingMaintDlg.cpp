/*
 * Asks devices for their version and storage, shows the answers, and sends upgrades, configuration
 * files, reboots, resets and clock settings to the devices whose rows are checked. Requests leave
 * through the device's control, and answers come back as window messages, which OnMessage passes
 * to handlers that find the row by device id and IP address. Timers poll the file transfers by
 * reading and rewriting the status column, and the flags they maintain make BusyRefused turn down
 * another list action. The storage panels follow m_selDevId, which is looked up in g_lstDevInfo
 * under g_csDevInfo at each use.
 */
#include "settings/CSettingMaintDlg.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <ctime>
#include <mutex>

#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/SafePath.h"
#include "core/Settings.h"
#include "core/WindowMessages.h"
#include "live/LiveMessages.h"
#include "sdk/mirtel/IMirtelCtrl.h"
#include "settings/ISettingsHost.h"
#include "sys/DialogService.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CGdipButton.h"
#include "ui/CReportCtrl.h"
#include "ui/CResMsgDlg.h"
#include "ui/SkinFiles.h"
#include "ui/SkinTheme.h"

using namespace maint;

namespace {

// Column 0 holds the name and column 1 the IP address, which is the key from a row to its device.
// The numbers depend on the order in which BuildControls adds the columns.
constexpr int kColStatus = 2;
constexpr int kColVersion = 3;

// Device records hold GBK text, so the name is converted before Qt shows it; NameA passes the raw
// bytes on to the log.
QString Name(const DevInfo& dev) { return kavo::FromGbk(kavo::FieldText(dev.DevName)); }
const char* NameA(const DevInfo& dev) { return dev.DevName; }

// Labels, check boxes and the panels show the page's picture through them
// and write in the skin's text colour, which reads on it.
void OnFace(QWidget* w) { w->setAutoFillBackground(false); }

// Creates a child widget that its Qt parent owns and gives it the numeric id by which resizeEvent
// finds it again. The text is used for labels, check boxes and group boxes only; for other widget
// types it is ignored.
template <typename W>
W* Make(QWidget* parent, int id, const QString& text = QString()) {
  auto* w = new W(parent);
  kavo::SetDlgCtrlID(w, id);
  w->setObjectName(QString::number(id));
  if constexpr (std::is_same_v<W, QLabel> || std::is_same_v<W, QCheckBox>) w->setText(text);
  if constexpr (std::is_same_v<W, QGroupBox>) w->setTitle(text);
  if constexpr (std::is_same_v<W, QLabel> || std::is_same_v<W, QCheckBox> || std::is_same_v<W, QGroupBox>) OnFace(w);
  return w;
}

CGdipButton* MakeButton(QWidget* parent, int id, unsigned caption) {
  auto* b = Make<CGdipButton>(parent, id);
  b->LoadImageRes(190, "PNG");
  b->SetCaption(LoadString(caption));
  return b;
}

// Read-only, so the path changes only through setText, which the browse handlers call.
QLineEdit* MakeEdit(QWidget* parent, int id) {
  auto* e = Make<QLineEdit>(parent, id);
  e->setReadOnly(true);
  return e;
}

}  // namespace

// The values stand in the class. Before C++17 indexing these arrays needed a definition here; from
// C++17 on a static constexpr member is implicitly inline and this is a redundant redeclaration.
constexpr int CSettingMaintDlg::kFormatIds[];
constexpr int CSettingMaintDlg::kUnmountIds[];

CSettingMaintDlg::CSettingMaintDlg(QWidget* parent) : QWidget(parent) {
  setObjectName("CSettingMaintDlg");
  hide();
  OnInitDialog();
}

CSettingMaintDlg::~CSettingMaintDlg() = default;

// BuildControls must come before ResetStoragePanels, which writes into the labels and buttons it
// creates. The constructor already calls this, and a second call would build a second set of
// controls.
BOOL CSettingMaintDlg::OnInitDialog() {
  m_pResMsgDlg = new CResMsgDlg(this);
  BuildControls();
  ResetStoragePanels();
  return TRUE;
}

void CSettingMaintDlg::BuildControls() {
  m_lstDev = Make<CReportCtrl>(this, IDC_LIST_DEV);
  m_lstDev->SetCheckMode(1);
  m_lstDev->ShowGridLines(TRUE);
  // The four captions become columns 0 to 3: name, IP address, status and version.
  for (unsigned id : {816u, 817u, 818u, 819u}) m_lstDev->AddColumn(m_lstDev->columnCount(), LoadString(id));
  // These frames are siblings of the controls they surround, not their parents. The list already
  // exists at this point, so without lower() the frame would be stacked above it.
  for (auto [id, text] : {std::pair{1292, 810u}, {1293, 811u}, {1298, 841u}, {1296, 844u}})
    Make<QGroupBox>(this, id, LoadString(text))->lower();
  for (auto [id, text] : {std::pair{1294, 812u}, {1299, 842u}, {1300, 843u}}) Make<QLabel>(this, id, LoadString(text));
  m_editFirmware = MakeEdit(this, IDC_EDIT_FIRMWARE);
  m_editConfig = MakeEdit(this, IDC_EDIT_CONFIG);
  m_editSavePath = MakeEdit(this, IDC_EDIT_SAVE_PATH);
  struct ButtonSpec {
    int id;
    unsigned caption;
    void (CSettingMaintDlg::*handler)();
  };
  const ButtonSpec buttons[] = {
      {IDC_BTN_BROWSE_FIRMWARE, 813, &CSettingMaintDlg::OnBrowseFirmware},
      {IDC_BTN_BROWSE_CONFIG, 813, &CSettingMaintDlg::OnBrowseConfig},
      {IDC_BTN_BROWSE_PATH, 813, &CSettingMaintDlg::OnBrowsePath},
      {IDC_BTN_UPGRADE, 814, &CSettingMaintDlg::OnBnClickedBtnUpgrade},
      {IDC_BTN_UPLOAD_CNF, 828, &CSettingMaintDlg::OnBnClickedBtnUploadCnf},
      {IDC_BTN_DOWNLOAD, 829, &CSettingMaintDlg::OnBnClickedBtnDownload},
      {IDC_BTN_RESTART, 815, &CSettingMaintDlg::OnBnClickedBtnRestart},
      {IDC_BTN_RESET, 827, &CSettingMaintDlg::OnBnClickedBtnReset},
      {IDC_BTN_SET_TIME, 966, &CSettingMaintDlg::OnBnClickedBtnSetTime},
  };
  // The handler pointer is copied into the lambda because the buttons array is gone by the time a
  // click arrives.
  for (const ButtonSpec& b : buttons)
    connect(MakeButton(this, b.id, b.caption), &QAbstractButton::clicked, this,
            [this, h = b.handler] { (this->*h)(); });
  m_chkAll = Make<QCheckBox>(this, IDC_CHECK_ALL, LoadString(585));
  m_chkInvert = Make<QCheckBox>(this, IDC_CHECK_INVERT, LoadString(586));
  // The signal is clicked, which setChecked does not emit, so the two handlers can clear each
  // other's box without calling each other.
  connect(m_chkAll, &QCheckBox::clicked, this, [this] { OnBnClickedCheckAll(); });
  connect(m_chkInvert, &QCheckBox::clicked, this, [this] { OnBnClickedCheckInvert(); });
  m_staticCaption = Make<QLabel>(this, IDC_STATIC_CAPTION, LoadString(522));
  static const int kBoxIds[kStorageCount] = {1329, 1330, 1331};
  // One row for each storage, in the order total, used, free, percent that ShowStorage fills in.
  static const int kLabelIds[kStorageCount][4] = {{1332, 1333, 1334, 1342},
                                                  {1335, 1336, 1337, 1347},
                                                  {1338, 1339, 1340, 1348}};
  for (int i = 0; i < kStorageCount; ++i) {
    StoragePanel& p = m_storage[i];
    // The captions are consecutive string ids: 845, 846 and 847 for storages 0, 1 and 2.
    p.box = Make<QGroupBox>(this, kBoxIds[i], LoadString(845 + i));
    // Labels and buttons are children of the box, so resizeEvent places them relative to it and
    // not to the page.
    for (int j = 0; j < 4; ++j) p.labels[j] = Make<QLabel>(p.box, kLabelIds[i][j]);
    p.format = MakeButton(p.box, kFormatIds[i], 853);
    p.unmount = MakeButton(p.box, kUnmountIds[i], 854);
    // The index is captured by value, since the loop variable ends before the first click.
    connect(p.format, &QAbstractButton::clicked, this, [this, i] { OnBnClickedBtnFormat(i); });
    connect(p.unmount, &QAbstractButton::clicked, this, [this, i] { OnBnClickedBtnUnmount(i); });
  }
}

// Top to bottom, each frame's rows inside its lines (the style's room for
// the title and the frame); the buttons of a row stand at the frame's right
// edge and its field takes what is left, whatever the page's width.
void CSettingMaintDlg::resizeEvent(QResizeEvent*) {
  const int W = width();
  constexpr int kGap = 8, kRow = 23, kButton = 77, kCaption = 90, kListHeight = 180;
  auto item = [this](int id) { return kavo::GetDlgItem(this, id); };
  // The lower edge of the last frame placed; each call of frame moves it down, so the order of the
  // calls is the order on the page.
  int bottom = 4;
  // A frame below the last one whose inside is `height` tall: the inside.
  auto frame = [&](int id, int height) {
    QWidget* box = item(id);
    const QMargins m = box->contentsMargins();
    // The extra kGap of 8 is split into 4 above the inside and 4 below it, next to the margins the
    // style asks for.
    box->setGeometry(10, bottom + 6, W - 20, m.top() + m.bottom() + height + kGap);
    const QRect inside(box->x() + m.left() + kGap, box->y() + m.top() + kGap / 2,
                       box->width() - m.left() - m.right() - 2 * kGap, height);
    bottom = box->geometry().bottom() + 1;
    return inside;
  };
  // A caption, a field and buttons at the right end of a row.
  auto row = [&](const QRect& r, int caption, int field, std::initializer_list<int> buttons) {
    // QRect::right() is left + width - 1, so 1 is added to get the true edge. For a row at x 0
    // that is 600 wide, the last button starts at 523 and the one before it at 438, which leaves
    // right at 430.
    int right = r.right() + 1;
    for (auto b = std::rbegin(buttons); b != std::rend(buttons); ++b) {
      right -= kButton;
      item(*b)->setGeometry(right, r.top(), kButton, kRow);
      right -= kGap;
    }
    item(caption)->setGeometry(r.left(), r.top(), kCaption, kRow);
    // Continuing that row, the field starts at 90 and is 430 - 8 - 0 - 90 = 332 wide, so it ends
    // at 422, 16 before the first button.
    item(field)->setGeometry(r.left() + kCaption, r.top(), right - kGap - r.left() - kCaption, kRow);
  };
  // The inside holds the check box row, a gap of 4 and the list: 23 + 4 + 180 = 207.
  const QRect list = frame(1292, kRow + kGap / 2 + kListHeight);
  m_chkAll->setGeometry(list.left(), list.top(), 80, kRow);
  m_chkInvert->setGeometry(list.left() + 90, list.top(), 80, kRow);
  m_lstDev->setGeometry(list.left(), list.top() + kRow + kGap / 2, list.width(), kListHeight);
  const int col = list.width() / 4;
  // The version column gets 150 more than a quarter, so the columns together are wider than the
  // list. A list of 800 gives 200, 200, 200 and 350.
  for (int c = 0; c < 4; ++c) m_lstDev->setColumnWidth(c, c == 3 ? col + 150 : col);
  row(frame(1293, kRow), 1294, IDC_EDIT_FIRMWARE, {IDC_BTN_BROWSE_FIRMWARE, IDC_BTN_UPGRADE});
  const QRect files = frame(1298, 2 * kRow + kGap / 2);
  row(files, 1299, IDC_EDIT_CONFIG, {IDC_BTN_BROWSE_CONFIG, IDC_BTN_UPLOAD_CNF});
  // The second row is the first one moved down by 23 + 4 = 27, which is why the frame was asked
  // for 2 * 23 + 4 = 50.
  row(files.translated(0, kRow + kGap / 2), 1300, IDC_EDIT_SAVE_PATH, {IDC_BTN_BROWSE_PATH, IDC_BTN_DOWNLOAD});
  const QRect restart = frame(1296, kRow);
  int x = restart.left();
  for (int id : {IDC_BTN_RESTART, IDC_BTN_RESET, IDC_BTN_SET_TIME}) {
    item(id)->setGeometry(x, restart.top(), 110, kRow);
    x += 110 + 10;
  }
  m_staticCaption->setGeometry(20, bottom + 6, W - 40, 18);
  for (int i = 0; i < kStorageCount; ++i) {
    StoragePanel& p = m_storage[i];
    // Boxes of 200 with a gap of 10 start at x 20, 230 and 440; unlike the frames above they do
    // not follow the page's width.
    p.box->setGeometry(20 + 210 * i, bottom + 26, 200, 150);
    for (int j = 0; j < 4; ++j) p.labels[j]->setGeometry(10, 20 + 22 * j, 185, 20);
    p.format->setGeometry(15, 115, 77, 23);
    p.unmount->setGeometry(108, 115, 77, 23);
  }
}

void CSettingMaintDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Static, so the picture is read once, at the first paint, and then stretched to the page's
  // size; a picture that cannot be loaded leaves the plain panel colour.
  static const QImage back = kavo::ui::LoadImageFile(GetProgramPath() + "Images/Pagebk.jpg");
  if (back.isNull()) p.fillRect(rect(), kavo::ui::skin::kPanel);
  else p.drawImage(rect(), back);
}

void CSettingMaintDlg::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Accepting the event stops Qt from passing the key on to the parent widget.
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) return event->accept();
  QWidget::keyPressEvent(event);
}

// --- Rows and devices.

DevInfo* CSettingMaintDlg::DevOfRow(int row) const {
  // The cell text goes back to GBK because the records are compared as GBK bytes. A row whose
  // address is no longer in g_lstDevInfo gives null.
  const std::string ip = kavo::ToGbk(m_lstDev->GetItemText(row, 1));
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  for (DevInfo& d : g_lstDevInfo)
    if (kavo::FieldText(d.IPAddr) == ip) return &d;
  return nullptr;
}

DevInfo* CSettingMaintDlg::SelDevInfo() const {
  // Without this test an empty choice would match a record whose DevId is empty.
  if (m_selDevId.empty()) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  for (DevInfo& d : g_lstDevInfo)
    if (kavo::FieldText(d.DevId) == m_selDevId) return &d;
  return nullptr;
}

// Gives the first row with this address, or -1; OnDispDevInfo looks here before it adds a row, so
// a device that answers again reuses its row.
int CSettingMaintDlg::RowOfIp(const std::string& ip) const {
  for (int r = 0; r < m_lstDev->GetItemCount(); ++r)
    if (kavo::ToGbk(m_lstDev->GetItemText(r, 1)) == ip) return r;
  return -1;
}

// Goes from a control id to rows by way of each row's IP address, since the list itself does not
// hold the id. The row numbers hold only until a row is added or removed.
std::vector<int> CSettingMaintDlg::RowsOfId(long id) const {
  std::vector<int> rows;
  for (int r = 0; r < m_lstDev->GetItemCount(); ++r)
    if (const DevInfo* d = DevOfRow(r); d && d->MirtelId == id) rows.push_back(r);
  return rows;
}

// A checked row without a device record is left out, so an empty result means either that nothing
// is checked or that no checked row has a record.
std::vector<std::pair<int, DevInfo*>> CSettingMaintDlg::CheckedDevices() const {
  std::vector<std::pair<int, DevInfo*>> out;
  for (int r = 0; r < m_lstDev->GetItemCount(); ++r)
    if (m_lstDev->GetCheck(r))
      if (DevInfo* d = DevOfRow(r)) out.emplace_back(r, d);
  return out;
}

QString CSettingMaintDlg::Status(int row) const { return m_lstDev->GetItemText(row, kColStatus); }
void CSettingMaintDlg::SetStatus(int row, const QString& text) { m_lstDev->SetCellText(row, kColStatus, text); }

// A device without a control gets nothing, and the caller is not told.
void CSettingMaintDlg::Send(const DevInfo& dev, long code, const std::string& body) {
  if (dev.pMirtelCtrl) dev.pMirtelCtrl->WriteAUXStringEx(dev.MirtelId, kMsgType, code, 0, body.c_str());
}

void CSettingMaintDlg::Message(unsigned id) { m_pResMsgDlg->ShowMessage(LoadString(id), CResMsgDlg::kTypeInfo, 0); }

bool CSettingMaintDlg::Confirm(unsigned id, int buttons) {
  kavo::MsgBoxRequest request;
  request.parent = this;
  request.caption = g_strTitle.empty() ? QStringLiteral("Kavo") : kavo::FromGbk(g_strTitle);
  request.text = LoadString(id);
  request.buttons = static_cast<kavo::MsgBoxButtons>(buttons);
  // Callers ask with either Yes/No or OK/Cancel, so both positive answers count as consent and any
  // other answer as refusal.
  const kavo::MsgBoxAnswer a = kavo::AskUser(request);
  return a == kavo::MsgBoxAnswer::Ok || a == kavo::MsgBoxAnswer::Yes;
}

// Shows a message and returns true while a transfer is running, so callers just return. Upgrade is
// tested first, then upload, then download, and one message is shown at most; the transfer
// argument changes only the text for a running upgrade.
bool CSettingMaintDlg::BusyRefused(bool transfer) {
  if (m_bUpgrading) Message(transfer ? 825 : 823);
  else if (m_bUploading) Message(832);
  else if (m_bDownloading) Message(836);
  else return false;
  return true;
}

// --- The main window's calls.

void CSettingMaintDlg::ShowDevInfo(DevInfo* dev) {
  if (!dev) return;
  if (dev->Online == 0) return Message(821);
  // The choice changes even while a format or unmount is waiting. The early return below then
  // leaves caption and panels alone, and the result handler asks the newly chosen device for its
  // storage.
  m_selDevId = kavo::FieldText(dev->DevId);
  Send(*dev, CMD_GET_SYSTEM_INFO);
  if (m_bFormatting || m_bUnmounting) return;
  Send(*dev, CMD_GET_STORAGE_INFO);
  SetDeviceCaption(*dev);
  // The old figures are cleared at once; the new ones appear when OnDispDiskInfo gets the reply.
  ResetStoragePanels();
}

// The row is found by IP address, so the name may already have changed in the record; a device
// that has no row is ignored.
void CSettingMaintDlg::ModifyDevName(const DevInfo& dev) {
  const int row = RowOfIp(kavo::FieldText(dev.IPAddr));
  if (row >= 0) m_lstDev->SetCellText(row, 0, Name(dev));
}

void CSettingMaintDlg::DeleteDevice(const char* ip) {
  const std::string address = ip ? ip : "";
  // SelDevInfo searches g_lstDevInfo, so this works only while the record is still in the list:
  // the call has to come before the record is removed.
  if (const DevInfo* sel = SelDevInfo(); sel && kavo::FieldText(sel->IPAddr) == address) ForgetChosenDevice();
  const int row = RowOfIp(address);
  if (row < 0) return;
  const QString status = Status(row);
  if (status == LoadString(825)) m_bUpgrading = 0;
  if (status == LoadString(834)) m_bUploading = 0;
  m_lstDev->RemoveRow(row);
}

// --- Replies.

LRESULT CSettingMaintDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_MAINT_AUX_RESPONSE: OnAuxResponse(wParam, lParam); return 0;
    case WM_STORAGE_FORMAT_RESULT: OnFormatResult(static_cast<long>(wParam)); return 0;
    case WM_STORAGE_UNMOUNT_RESULT: OnUnmountResult(static_cast<long>(wParam)); return 0;
    case WM_DEV_FILE_TRANSFER: OnFileTransStatus(static_cast<long>(wParam), static_cast<long>(lParam)); return 0;
    default: return CMsgTarget::OnMessage(msg, wParam, lParam);
  }
}

void CSettingMaintDlg::OnAuxResponse(WPARAM code, LPARAM lParam) {
  // What lParam carries depends on the code: a reply payload for the two information requests, the
  // device's control id for the restore and upgrade answers.
  switch (code) {
    case CMD_GET_SYSTEM_INFO:
      if (auto* reply = MsgPayload<MaintAuxResponseMsg>(lParam)) OnDispDevInfo(*reply);
      break;
    case CMD_GET_STORAGE_INFO:
      if (auto* reply = MsgPayload<MaintAuxResponseMsg>(lParam)) OnDispDiskInfo(*reply);
      break;
    case CMD_CONFIG_RESTORE: OnRestartDev(static_cast<long>(lParam)); break;
    case 20002: OnUpgradeFailed(static_cast<long>(lParam)); break;
    default: break;  // 20001: the device restarts and logs in again
  }
}

void CSettingMaintDlg::OnDispDevInfo(const MaintAuxResponseMsg& reply) {
  // Held to the end because dev points into g_lstDevInfo and is written to below.
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  DevInfo* dev = nullptr;
  for (DevInfo& d : g_lstDevInfo)
    if (d.Online && d.MirtelId == reply.nMirtelId) {
      dev = &d;
      break;
    }
  if (!dev) return;
  int row = RowOfIp(kavo::FieldText(dev->IPAddr));
  if (row < 0) {
    row = m_lstDev->AddRow(0, Name(*dev));
    m_lstDev->SetCellText(row, 1, kavo::FromGbk(kavo::FieldText(dev->IPAddr)));
    SetStatus(row, QString());
  } else if (Status(row) == LoadString(923)) {
    // Text 923 was set when the reboot was sent; an answer from the device shows that it is back,
    // so the status is cleared.
    SetStatus(row, QString());
  }
  std::string version;
  const VersionReply parsed = ParseVersionReply(reply.text, &version);
  // A reply with another root element is not a version answer: the version cell stays as it is and
  // no retry is planned. An unparsable one is logged and goes on, and is asked again if it gave no
  // version.
  if (parsed == VersionReply::OtherRoot) return;
  if (parsed == VersionReply::Unparsable)
    WriteLog(3, "CSettingMaintDlg::OnDispDevInfo: Parse system version info file failed. ResStr=%.200s",
             reply.text.c_str());
  m_lstDev->SetCellText(row, kColVersion, kavo::FromGbk(version));
  if (IsHaldenVersion(version)) dev->HaldenNvr = 1;
  if (!version.empty()) {
    // A version ends the count, so a later empty answer starts again with the full number of
    // retries.
    m_versionRetries.erase(dev->MirtelId);
    return;
  }
  WriteLog(6, "CSettingMaintDlg::OnDispDevInfo(): DevName=%s, get the file system version is empty, try again.",
           NameA(*dev));
  ScheduleVersionRetry(*dev);
}

// A device that gives no version is asked again a few times on a timer,
// never at once: a broken device would otherwise be asked in a tight loop.
void CSettingMaintDlg::ScheduleVersionRetry(const DevInfo& dev) {
  // A device not yet in the map starts at 0. With kVersionRetries at 3, the first three empty
  // answers each plan another request, and the fourth gives up and erases the count.
  int& tries = m_versionRetries[dev.MirtelId];
  if (tries >= kVersionRetries) {
    WriteLog(3, "CSettingMaintDlg::OnDispDevInfo(): DevName=%s, no file system version after %d tries, given up.",
             NameA(dev), tries);
    m_versionRetries.erase(dev.MirtelId);
    return;
  }
  ++tries;
  m_versionPending.insert(dev.MirtelId);
  // All devices share one timer. Restarting it for each device would push back those already
  // waiting, so it is started only when idle.
  if (!IsTimerActive(TIMER_VERSION_RETRY)) SetTimer(TIMER_VERSION_RETRY, kVersionRetryMs);
}

void CSettingMaintDlg::OnVersionRetry() {
  KillTimer(TIMER_VERSION_RETRY);
  std::set<long> pending;
  // The set is emptied before anything is sent, so an id added from here on waits for the next
  // tick and is not lost. A device that has gone offline meanwhile is skipped.
  pending.swap(m_versionPending);
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  for (long id : pending)
    for (const DevInfo& d : g_lstDevInfo)
      if (d.Online && d.MirtelId == id) {
        Send(d, CMD_GET_SYSTEM_INFO);
        break;
      }
}

void CSettingMaintDlg::OnDispDiskInfo(const MaintAuxResponseMsg& reply) {
  const DevInfo* sel = SelDevInfo();
  if (!sel || sel->MirtelId != reply.nMirtelId) return;  // the panels show the chosen device only
  std::vector<StorageInfo> storages;
  if (!ParseStorageReply(reply.text, &storages)) {
    WriteLog(3, "Parse remote rec file failed.");
    return;
  }
  // The position in the reply selects the panel, and the view also decides which buttons are
  // enabled.
  for (size_t i = 0; i < storages.size(); ++i) ShowStorage(static_cast<int>(i), ViewOf(storages[i]));
  update();
}

void CSettingMaintDlg::OnRestartDev(long id) {
  for (int row : RowsOfId(id)) {
    const DevInfo* dev = DevOfRow(row);
    WriteLog(6, "CSettingMaintDlg::OnRestartDev: DevName=%s, begin restart device.", NameA(*dev));
    // Reached when the device answers a factory reset: OnBnClickedBtnReset sends only the restore,
    // and the reboot follows here.
    Send(*dev, CMD_REBOOT);
    SetStatus(row, LoadString(923));
  }
}

void CSettingMaintDlg::OnUpgradeFailed(long id) {
  for (int row : RowsOfId(id)) SetStatus(row, LoadString(868));
  // The flag covers the whole page. If another row is still uploading or upgrading, the next
  // PollUpgrade tick sets it again.
  m_bUpgrading = 0;
}

void CSettingMaintDlg::OnFileTransStatus(long id, long status) {
  for (int row : RowsOfId(id)) {
    if (status == MIRTEL_STATUS_UPLOAD_FAILED) SetStatus(row, LoadString(826));
    else if (status == MIRTEL_STATUS_DOWNLOAD_FAILED && m_bDownloading) SetStatus(row, LoadString(839));
  }
}

// --- Storage panels.

void CSettingMaintDlg::ShowStorage(int index, const StorageView& view) {
  StoragePanel& p = m_storage[index];
  // Same order as the labels array: total, used, free, percent.
  const QString* texts[4] = {&view.total, &view.used, &view.free, &view.percent};
  for (int j = 0; j < 4; ++j) p.labels[j]->setText(*texts[j]);
  p.format->setEnabled(view.formatEnabled);
  p.unmount->setEnabled(view.unmountEnabled);
}

void CSettingMaintDlg::ResetStoragePanels() {
  for (int i = 0; i < kStorageCount; ++i) ShowStorage(i, EmptyView());
  update();
}

// StartStorageCommand switches all the buttons off; ShowStorage later sets each one again from the
// device's storage reply.
void CSettingMaintDlg::EnableStorageButtons(bool on) {
  for (StoragePanel& p : m_storage) {
    p.format->setEnabled(on);
    p.unmount->setEnabled(on);
  }
}

// The panels' figures and buttons belonged to the device that went away:
// they would show a storage no one can reach and buttons that act on nothing.
void CSettingMaintDlg::ForgetChosenDevice() {
  m_selDevId.clear();
  ResetStoragePanels();
  m_staticCaption->setText(LoadString(522));
}

void CSettingMaintDlg::SetDeviceCaption(const DevInfo& dev) {
  m_staticCaption->setText(CaptionedText(LoadString(521), Name(dev)));
}

void CSettingMaintDlg::StartStorageCommand(int storage, bool format) {
  if (storage < 0 || storage >= kStorageCount) return;
  const DevInfo* dev = SelDevInfo();
  // The checks run from cheap to intrusive: a device must be chosen and online before the operator
  // is asked to confirm.
  if (!dev) return Message(922);
  if (dev->Online == 0) return Message(821);
  if (!Confirm(format ? 928 : 927, static_cast<int>(kavo::MsgBoxButtons::YesNo))) return;
  static const char* const kLogNames[kStorageCount] = {"sd1", "sd2", "sd3"};
  WriteLog(6, "CSettingMaintDlg::OnBnClickedBtn%s: DevName=%s, begin %s %s card.", format ? "Format" : "Unmount",
           NameA(*dev), format ? "format" : "unmount", kLogNames[storage]);
  Send(*dev, format ? CMD_STORAGE_DEVICE_FORMAT : CMD_STORAGE_DEVICE_UNMOUNT, StorageBody(storage));
  m_staticCaption->setText(CaptionedText(LoadString(521), Name(*dev)) + QStringLiteral("   ") +
                           LoadString(format ? 933 : 934));
  (format ? m_bFormatting : m_bUnmounting) = 1;
  // The buttons stay off until a storage reply arrives, so no second command can be clicked while
  // the device works.
  EnableStorageButtons(false);
  // If no result comes within 300000 ms, five minutes, OnTimer clears both flags and asks for the
  // storage state.
  SetTimer(TIMER_STORAGE_WAIT, kStorageWaitMs);
}

void CSettingMaintDlg::OnBnClickedBtnFormat(int storage) { StartStorageCommand(storage, true); }
void CSettingMaintDlg::OnBnClickedBtnUnmount(int storage) { StartStorageCommand(storage, false); }

void CSettingMaintDlg::OnFormatResult(long flag) {
  if (const DevInfo* dev = SelDevInfo()) {
    // The reply to this request refreshes the panels and enables their buttons again, and the
    // caption loses its "in progress" part.
    Send(*dev, CMD_GET_STORAGE_INFO);
    SetDeviceCaption(*dev);
  }
  Message(flag == 0 ? 929 : 931);
  m_bFormatting = 0;
  // Format and unmount share this timer, so it is stopped only when the other one is not waiting.
  if (!m_bUnmounting) KillTimer(TIMER_STORAGE_WAIT);
}

// The counterpart of OnFormatResult, with the roles of the two flags exchanged.
void CSettingMaintDlg::OnUnmountResult(long flag) {
  if (const DevInfo* dev = SelDevInfo()) {
    Send(*dev, CMD_GET_STORAGE_INFO);
    SetDeviceCaption(*dev);
  }
  Message(flag == 0 ? 930 : 932);
  m_bUnmounting = 0;
  if (!m_bFormatting) KillTimer(TIMER_STORAGE_WAIT);
}

// --- List actions.

// Starts the uploads of the checked rows; a refusal shows its message and
// ends the round. Returns how many started before it.
int CSettingMaintDlg::StartUploads(long kind, const QString& path, unsigned statusId, const char* beginLog,
                                   const char* failLog) {
  // All three poll timers stop before a new round, so none reads the status column while it is
  // being filled; the caller starts the one it needs.
  KillTimer(TIMER_UPGRADE);
  KillTimer(TIMER_UPLOAD);
  KillTimer(TIMER_DOWNLOAD);
  const std::string local = kavo::ToGbk(path);
  int started = 0;
  for (auto [row, dev] : CheckedDevices()) {
    WriteLog(6, beginLog, NameA(*dev));
    // A device without a control counts as refused with -1, which ends the round just as an error
    // from UploadFile does.
    const long ret = dev->pMirtelCtrl ? dev->pMirtelCtrl->UploadFile(dev->MirtelId, kind, local.c_str()) : -1;
    if (ret != 0) {
      Message(965);
      WriteLog(3, failLog, static_cast<int>(ret));
      break;
    }
    SetStatus(row, LoadString(statusId));
    ++started;
  }
  return started;
}

void CSettingMaintDlg::OnBnClickedBtnUpgrade() {
  if (m_editFirmware->text().isEmpty()) return Message(822);
  // The file is checked first, then a running transfer, then the selection, so one click gives one
  // message at most.
  if (BusyRefused(true)) return;
  if (CheckedDevices().empty()) return Message(922);
  // The devices started before a refusal are still polled, so none keeps
  // "uploading" for ever.
  if (StartUploads(1, m_editFirmware->text(), 823,
                   "CSettingMaintDlg::OnBnClickedBtnUpgrade: DevName=%s, begin upload upgrade file.",
                   "CSettingMaintDlg: Upload file failed. ret=%d") > 0) {
    m_bUpgrading = 1;
    SetTimer(TIMER_UPGRADE, 1000);
  }
}

void CSettingMaintDlg::OnBnClickedBtnUploadCnf() {
  if (m_editConfig->text().isEmpty()) return Message(830);
  if (BusyRefused(true)) return;
  if (CheckedDevices().empty()) return Message(922);
  // Kind 0 sends a configuration file, where the firmware upgrade uses kind 1. If no upload
  // started, neither the flag nor the timer is set and the page stays free.
  if (StartUploads(0, m_editConfig->text(), 832,
                   "CSettingMaintDlg::OnBnClickedBtnUploadCnf(): DevName=%s, begin upload config file.",
                   "CSettingMaintDlg::OnBnClickedBtnUploadCnf(): Upload config file failed. ret=%d") > 0) {
    m_bUploading = 1;
    SetTimer(TIMER_UPLOAD, 1000);
  }
}

void CSettingMaintDlg::OnBnClickedBtnDownload() {
  if (m_editSavePath->text().isEmpty()) return Message(831);
  if (BusyRefused(true)) return;
  const auto devices = CheckedDevices();
  if (devices.empty()) return Message(922);
  KillTimer(TIMER_UPGRADE);
  KillTimer(TIMER_UPLOAD);
  KillTimer(TIMER_DOWNLOAD);
  std::string folder = kavo::ToGbk(m_editSavePath->text());
  // A chosen folder such as /srv/cfg becomes /srv/cfg/, so the file name can simply be appended; a
  // root folder that already ends in a slash is left as it is.
  if (folder.back() != '/') folder += '/';
  for (auto [row, dev] : devices) {
    WriteLog(6, "CSettingMaintDlg::OnBnClickedBtnDownload: DevName=%s, begin download config file.", NameA(*dev));
    // The device's name becomes a file name: made one harmless path component.
    const std::string local = folder + SafePathComponent(kavo::FieldText(dev->DevName)) + ".xml";
    if (dev->pMirtelCtrl) dev->pMirtelCtrl->DownloadFile(dev->MirtelId, 0, kRemoteConfigPath, local.c_str());
    SetStatus(row, LoadString(836));
  }
  m_bDownloading = 1;
  SetTimer(TIMER_DOWNLOAD, 1000);
}

void CSettingMaintDlg::OnBnClickedBtnRestart() {
  if (BusyRefused(false)) return;
  const auto devices = CheckedDevices();
  if (devices.empty()) return Message(922);
  for (auto [row, dev] : devices) {
    WriteLog(6, "CSettingMaintDlg::OnBnClickedBtnRestart: DevName=%s, begin restart device.", NameA(*dev));
    Send(*dev, CMD_REBOOT);
    // The status stays until the device answers a system-information request again, when
    // OnDispDevInfo clears it.
    SetStatus(row, LoadString(923));
  }
}

// Factory settings lose the devices' configuration: asked first, as format is.
void CSettingMaintDlg::OnBnClickedBtnReset() {
  if (BusyRefused(false)) return;
  const auto devices = CheckedDevices();
  if (devices.empty()) return Message(922);
  if (!Confirm(9502, static_cast<int>(kavo::MsgBoxButtons::OkCancel))) return;
  // No status is set here; the row changes when the restore answer reaches OnRestartDev.
  for (auto [row, dev] : devices) {
    WriteLog(6, "CSettingMaintDlg::OnBnClickedBtnReset: DevName=%s, begin restore device.", NameA(*dev));
    Send(*dev, CMD_CONFIG_RESTORE);
  }
}

void CSettingMaintDlg::OnBnClickedBtnSetTime() {
  if (!Confirm(968, static_cast<int>(kavo::MsgBoxButtons::OkCancel))) return;
  // The program may have begun to exit while the question was open, so this is tested after the
  // answer and before the devices are looked up.
  if (SettingsHost().MainWndExiting()) return;
  const auto devices = CheckedDevices();
  if (devices.empty()) return Message(922);
  if (BusyRefused(false)) return;
  // The zone first: it reads the zone settings again, which localtime_r
  // alone does not, so the time and its zone always agree.
  const long zone = TimeZoneValue();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The text is built once, after the confirmation, so every device gets the same time and the
  // wait for the operator does not age it.
  const std::string body = SetTimeBody(local, zone);
  WriteLog(6, "CSettingMaintDlg::OnBnClickedBtnSetTime() strTime = %s.", body.c_str());
  int sent = 0;
  for (auto [row, dev] : devices) {
    WriteLog(6, "CSettingMaintDlg::OnBnClickedBtnSetTime(): DevName=%s, Time=%s", NameA(*dev), body.c_str());
    Send(*dev, CMD_SET_TIME, body);
    ++sent;
  }
  Message(sent ? 967 : 922);
}

void CSettingMaintDlg::OnBnClickedCheckAll() {
  const bool on = m_chkAll->isChecked();
  for (int r = 0; r < m_lstDev->GetItemCount(); ++r) m_lstDev->CheckRow(r, on);
  // Checking all rows makes an earlier inversion meaningless, so that box is cleared.
  m_chkInvert->setChecked(false);
}

void CSettingMaintDlg::OnBnClickedCheckInvert() {
  m_chkAll->setChecked(false);
  // Clearing the box leaves the rows as they are; only setting it flips them.
  if (!m_chkInvert->isChecked()) return;
  for (int r = 0; r < m_lstDev->GetItemCount(); ++r) m_lstDev->CheckRow(r, !m_lstDev->GetCheck(r));
}

// --- Timers.

void CSettingMaintDlg::OnTimer(UINT_PTR id) {
  switch (id) {
    case TIMER_UPGRADE: PollUpgrade(); break;
    // The poll returns whether any row is still running, so the flag falls on the tick that finds
    // the last one finished.
    case TIMER_UPLOAD: m_bUploading = PollTransfers(833, 834, 835, true); break;
    case TIMER_DOWNLOAD: m_bDownloading = PollTransfers(837, 838, 839, false); break;
    case TIMER_STORAGE_WAIT:
      // The poll timers repeat, while this one fires once for each wait. The storage reply asked
      // for below brings the panels' buttons back.
      KillTimer(TIMER_STORAGE_WAIT);
      m_bFormatting = m_bUnmounting = 0;
      if (const DevInfo* dev = SelDevInfo()) {
        Send(*dev, CMD_GET_STORAGE_INFO);
        SetDeviceCaption(*dev);
      }
      break;
    case TIMER_VERSION_RETRY: OnVersionRetry(); break;
    default: break;
  }
}

void CSettingMaintDlg::PollUpgrade() {
  bool busy = false;
  const QString uploading = LoadString(824), upgrading = LoadString(825);
  for (int row = 0; row < m_lstDev->GetItemCount(); ++row) {
    const DevInfo* dev = DevOfRow(row);
    if (!dev) continue;
    const QString status = Status(row);
    // A row in the upgrading state has finished its upload and is not polled for progress, yet it
    // keeps the page busy until its status changes.
    if (status.contains(upgrading)) busy = true;
    if (!status.contains(uploading) || !dev->pMirtelCtrl) continue;
    const long p = dev->pMirtelCtrl->GetUploadProgress(dev->MirtelId);
    // A figure of 40 writes the progress text for 40 percent; 100 moves the row on to "upgrading",
    // and the page stays busy because the device still has to install the file.
    if (p == 100) SetStatus(row, upgrading);
    else if (p >= 0 && p < 100) SetStatus(row, ProgressText(824, p));
    else if (p == MIRTEL_PROGRESS_FAILED) SetStatus(row, LoadString(826));
    if (p >= 0) busy = true;
  }
  m_bUpgrading = busy ? 1 : 0;
}

// The configuration transfers: rows whose status names the transfer are
// polled until they end in success or failure. True while any is running.
bool CSettingMaintDlg::PollTransfers(unsigned inProgress, unsigned success, unsigned failed, bool upload) {
  bool busy = false;
  const QString running = LoadString(inProgress), done = LoadString(success), lost = LoadString(failed);
  for (int row = 0; row < m_lstDev->GetItemCount(); ++row) {
    const DevInfo* dev = DevOfRow(row);
    const QString status = Status(row);
    // The match is by containment because the progress text adds a figure to the running text. The
    // two exact comparisons keep finished rows out even if their text contains the running text.
    if (!dev || !dev->pMirtelCtrl || !status.contains(running) || status == done || status == lost) continue;
    const long p = upload ? dev->pMirtelCtrl->GetUploadProgress(dev->MirtelId)
                          : dev->pMirtelCtrl->GetDownloadProgress(dev->MirtelId);
    // A figure of 40 rewrites the row and keeps the page busy; 100 ends the row with the success
    // text and no longer counts as running.
    if (p == 100) {
      SetStatus(row, done);
    } else if (p >= 0 && p < 100) {
      SetStatus(row, ProgressText(inProgress, p));
      busy = true;
    } else if (p == MIRTEL_PROGRESS_FAILED) {
      SetStatus(row, lost);
    } else {
      busy = true;  // no figure yet
    }
  }
  return busy;
}

// --- Browse buttons.

void CSettingMaintDlg::OnBrowseFirmware() {
  const QString path = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                    QStringLiteral("File (*.bin);;All Files (*)"));
  // Cancelling the dialog gives an empty path, which leaves the earlier choice in place.
  if (!path.isEmpty()) m_editFirmware->setText(path);
}

void CSettingMaintDlg::OnBrowseConfig() {
  const QString path = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                    QStringLiteral("File (*.xml);;All Files (*)"));
  if (!path.isEmpty()) m_editConfig->setText(path);
}

void CSettingMaintDlg::OnBrowsePath() {
  const QString path = QFileDialog::getExistingDirectory(this, LoadString(776), QString(), QFileDialog::ShowDirsOnly);
  // The folder is stored as the dialog gives it; OnBnClickedBtnDownload adds the closing slash.
  if (!path.isEmpty()) m_editSavePath->setText(path);
}

/*
 * Runs a recorder's maintenance: reboot rule, reboot, factory reset, configuration import and
 * export, and firmware upgrade. The reboot rule and the reboot go out through the container's
 * SendForVerdict and are judged by the recorder's answer, while file transfers report their end
 * through WM_CFG_TRANSFER_STATUS. Import and upgrade enter themselves in a busy record shared by
 * the instances of this page, which holds back further long operations. An upgrade notes the
 * version, starts the transfer and polls its progress; after the upload it logs in again and
 * compares versions.
 */
#include "haldenconfig/CMaintainConfigDlg.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimeEdit>

#include "core/PeerXml.h"
#include "haldenconfig/CDevInfo.h"
#include "haldenconfig/CResMsgDlg.h"
#include "haldenconfig/CTessarDlg.h"
#include "haldenconfig/ConfigPageTable.h"
#include "haldenconfig/HaldenConfirm.h"
#include "haldenconfig/HaldenPalette.h"
#include "haldenconfig/HaldenStrings.h"
#include "haldenconfig/HaldenTime.h"
#include "haldenconfig/PageAnswers.h"
#include "sdk/dravik/Dravik.h"
#include "sys/PeerCall.h"
#include "ui/FilePickers.h"

namespace halden {

namespace {

// The weekday texts need consecutive ids: the constructor adds kMonday + i for i from 0 to 6, that
// is 1113 to 1119.
constexpr int kEveryDay = 1112, kMonday = 1113, kOff = 1120;
constexpr int kNotLoggedIn = 1301, kNoFirmware = 1302, kFirmwareMissing = 1303, kVersionAskFailed = 1305,
              kVersionTimeout = 1306, kUpgradeStarted = 1307, kUpgradeRefused = 1308, kFileMissing = 1321,
              kUploadRefused = 1322, kChosenPath = 1330, kDownloadFailed = 1332, kDownloadDone = 1333,
              kUploadDone = 1334, kUploadFailed = 1335, kUpgradeOk = 1336, kUpgradeFailed = 1337,
              kUpgradeTimeout = 1338, kFactoryOk = 1358, kFactoryFailed = 1359, kRebootOk = 1362, kRebootFailed = 1363,
              kUpgrading = 1382, kUploading = 1383, kFactoryWarning = 1549;
// Position of the "off" entry in the day list: 0 is every day, 1 to 7 are the weekdays, 8 is off.
constexpr int kEntryOff = 8;

QFont CaptionFont(QFont font) {
  font.setFamily(QStringLiteral("宋体"));
  font.setPointSize(10);
  font.setBold(true);
  return font;
}

QPushButton* MakeButton(QWidget* parent, int id, int text, const QRect& where) {
  auto* button = new QPushButton(LoadStr(text), parent);
  NameByControlId(button, id);
  button->setGeometry(where);
  return button;
}

QLabel* MakeLabel(QWidget* parent, int id, int text, const QRect& where, bool caption = false) {
  auto* label = new QLabel(LoadStr(text), parent);
  if (id) NameByControlId(label, id);
  if (caption) label->setFont(CaptionFont(label->font()));
  label->setGeometry(where);
  return label;
}

}  // namespace

// One record for the whole process, created at the first call, so an operation started on one
// instance of the page is seen by the others. nKind 0 means idle.
_BUSY_OPERATION& CMaintainConfigDlg::Busy() {
  static _BUSY_OPERATION busy;
  return busy;
}

void CMaintainConfigDlg::ClearBusyFor(int handle) {
  // The handle is compared so that ending one login does not drop the record of an operation
  // running on another.
  if (Busy().nKind != 0 && Busy().nLoginHandle == handle) Busy() = _BUSY_OPERATION{};
}

CMaintainConfigDlg::CMaintainConfigDlg(CTessarDlg* container, QWidget* parent)
    : CConfigPage(container, kPageMaintain, kDialogId, parent),
      m_day(new QComboBox(this)),
      m_time(new QTimeEdit(this)),
      m_firmware(new QLineEdit(this)),
      m_progress(new QProgressBar(this)) {
  HideCaption();
  MakeLabel(this, 2190, 4034, QRect(20, 10, 200, 20), true);
  MakeLabel(this, 2112, 4035, QRect(20, 45, 90, 22));
  NameByControlId(m_day, kRebootDayId);
  m_day->addItem(LoadStr(kEveryDay));
  for (int i = 0; i < 7; ++i) m_day->addItem(LoadStr(kMonday + i));
  m_day->addItem(LoadStr(kOff));
  m_day->setCurrentIndex(kEntryOff);
  m_day->setGeometry(115, 44, 100, 24);
  NameByControlId(m_time, kRebootTimeId);
  m_time->setDisplayFormat(QStringLiteral("HH:mm"));
  m_time->setGeometry(225, 44, 80, 24);
  MakeLabel(this, 2359, 4036, QRect(310, 45, 80, 22));
  connect(MakeButton(this, kApplyId, 4028, QRect(400, 43, 80, 26)), &QPushButton::clicked, this,
          [this] { OnApplyReboot(); });
  connect(MakeButton(this, kRebootId, 4037, QRect(20, 85, 110, 28)), &QPushButton::clicked, this,
          [this] { OnReboot(); });
  connect(MakeButton(this, kImportId, 4038, QRect(140, 85, 110, 28)), &QPushButton::clicked, this,
          [this] { OnImport(); });
  connect(MakeButton(this, kExportId, 4039, QRect(260, 85, 110, 28)), &QPushButton::clicked, this,
          [this] { OnExport(); });
  connect(MakeButton(this, kFactoryId, 4040, QRect(380, 85, 110, 28)), &QPushButton::clicked, this,
          [this] { OnFactoryReset(); });

  MakeLabel(this, 2194, 4024, QRect(20, 140, 200, 20), true);
  MakeLabel(this, 2247, 4041, QRect(20, 175, 70, 22));
  NameByControlId(m_firmware, kFirmwareId);
  m_firmware->setGeometry(95, 174, 300, 24);
  connect(MakeButton(this, kBrowseId, 4042, QRect(405, 173, 70, 26)), &QPushButton::clicked, this,
          [this] { OnBrowse(); });
  MakeLabel(this, 2251, 4043, QRect(20, 210, 70, 22));
  NameByControlId(m_progress, kProgressId);
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_progress->setGeometry(95, 210, 300, 22);
  connect(MakeButton(this, kUpgradeId, 4044, QRect(405, 207, 70, 26)), &QPushButton::clicked, this,
          [this] { OnUpgrade(); });
}

CMaintainConfigDlg::~CMaintainConfigDlg() {
  // The page that watched a transfer is gone: nothing will clear its record.
  if (m_transferKind != 0) ClearBusyFor(Busy().nLoginHandle);
}

// Finds a button by its object name, the control id in decimal; nullptr when there is no such
// child.
QPushButton* CMaintainConfigDlg::Button(int id) const { return findChild<QPushButton*>(QString::number(id)); }

void CMaintainConfigDlg::Say(int id) { m_container->MsgDlg()->ShowMsg(LoadStr(id), 2); }

// True means that an operation is running and its text has been shown, so the caller must stop. A
// record older than kBusyLimitMs is dropped first; otherwise an operation whose end was never
// reported would block the page for good.
bool CMaintainConfigDlg::ShowBusy() {
  _BUSY_OPERATION& busy = Busy();
  if (busy.nKind != 0 && NowTickMs() - busy.dwStart > kBusyLimitMs) busy = _BUSY_OPERATION{};
  if (busy.nKind == 0) return false;
  m_container->MsgDlg()->ShowMsg(busy.strBusy, 2);
  return true;
}

// Call this only once the SDK has accepted the operation. The busy text is put together here, with
// the recorder's address in front, so that ShowBusy can show it later even when another recorder
// is current.
void CMaintainConfigDlg::SetBusy(int kind, int handle, int text) {
  CDevInfo* dev = m_container->CurDevInfo();
  _BUSY_OPERATION& busy = Busy();
  busy.szAddress = dev ? dev->szAddress : std::string();
  busy.nKind = kind;
  busy.nLoginHandle = handle;
  busy.strBusy = QString::fromStdString(busy.szAddress) + LoadStr(text);
  busy.dwStart = NowTickMs();
}

void CMaintainConfigDlg::OnApplyReboot() {
  const int handle = m_container->LoginHandle();
  if (handle == 0) return Say(kNotLoggedIn);
  // The rule shown before the recorder's was read is the built-in one.
  if (RefuseUnread()) return;
  const int entry = m_day->currentIndex();
  const int enable = entry == kEntryOff ? 0 : 1;
  // Every day is sent as day 8 and a weekday as its own index, so entry 0 gives Enable 1 and Day
  // 8, entry 3 gives Enable 1 and Day 3, and the off entry gives 0 for both.
  const int day = entry == kEntryOff ? 0 : entry == 0 ? 8 : entry;
  const std::string request = "<REQUEST_PARAM\r\nEnable=\"" + std::to_string(enable) + "\"\r\nDay=\"" +
                              std::to_string(day) + "\"\r\nTime=\"" +
                              kavo::xml::XmlEscape(m_time->text().toStdString()) + "\"\r\n/>";
  // Success is the recorder's word: its answer shows the verdict, and no
  // answer within 15 s is reported as such.
  if (!m_container->SendForVerdict(handle, NVRCFG_SET_MAINTAIN, [&] {
        return Dravik_SystemControl(handle, NVRCFG_SET_MAINTAIN, 0, request.c_str());
      }))
    Say(kRebootFailed);
}

void CMaintainConfigDlg::ShowSetResult(bool refused) {
  Say(refused ? kRebootFailed : kRebootOk);
  // The recorder kept its rule: the page reads it again rather than go on
  // showing the refused choice.
  if (refused) m_container->RequestPageConfig(kPageMaintain);
}

void CMaintainConfigDlg::OnReboot() {
  const int handle = m_container->LoginHandle();
  if (handle == 0) return Say(kNotLoggedIn);
  // Sent is not rebooted: the recorder's verdict says which it was.
  if (!m_container->SendForVerdict(handle, NVRCFG_REBOOT,
                                   [&] { return Dravik_SystemControl(handle, NVRCFG_REBOOT, 0, ""); }))
    Say(kRebootFailed);
}

// The reboot is not this page's set command, so it is added here to have its answer count as a
// verdict too.
bool CMaintainConfigDlg::IsVerdict(int command) const {
  return command == NVRCFG_REBOOT || CConfigPage::IsVerdict(command);
}

void CMaintainConfigDlg::OnFactoryReset() {
  if (ShowBusy()) return;
  const CDevInfo* dev = m_container->CurDevInfo();
  // No current record counts as not logged in. The handle is copied, so `dev` is not needed again
  // after the question and the wait, during which the record could change.
  const int handle = dev ? dev->nLoginHandle : 0;
  if (handle == 0) return Say(kNotLoggedIn);
  // The reset wipes the recorder's whole configuration: ask first.
  if (!ConfirmDestructive(this, LoadStr(kFactoryWarning))) return;
  // The recorder's answer is waited for off the interface's thread.
  if (kavo::AwaitPeer([handle] { return Dravik_RestoreConfig(handle); }) != 0) return Say(kFactoryFailed);
  // Reached only when the restore returned 0. The message that follows reports the reset, whatever
  // the reboot call returns.
  Dravik_Reboot(handle);
  Say(kFactoryOk);
}

void CMaintainConfigDlg::OnImport() {
  if (ShowBusy()) return;
  const CDevInfo* dev = m_container->CurDevInfo();
  const int handle = dev ? dev->nLoginHandle : 0;
  if (handle == 0) return Say(kNotLoggedIn);
  const QString path = kavo::ui::Pick(
      {kavo::ui::PickRequest::OpenFile, this, QString(), QStringLiteral("File(*.cfg);;All Files(*)")});
  if (path.isEmpty()) return;
  if (!QFileInfo(path).isFile()) return Say(kFileMissing);
  // The local 8-bit path is a temporary that lives until this call returns. A return of 0 means
  // only that the upload was started; its end arrives as transfer status 14 or 15.
  if (Dravik_SetConfigFile(handle, path.toLocal8Bit().constData()) != 0) return Say(kUploadRefused);
  // Noted after the SDK accepted the file, so a refused import leaves no busy record behind.
  m_transferKind = 1;
  m_transferDev = m_container->CurDevInfo();
  SetBusy(1, handle, kUploading);
}

// Starts the download into a fixed file name in the chosen folder; its end arrives as transfer
// status 16 or 17. The busy record is respected, but no entry is made for the export itself.
void CMaintainConfigDlg::OnExport() {
  if (ShowBusy()) return;
  const CDevInfo* dev = m_container->CurDevInfo();
  const int handle = dev ? dev->nLoginHandle : 0;
  if (handle == 0) return Say(kFileMissing);
  const QString folder = kavo::ui::Pick({kavo::ui::PickRequest::Folder, this, LoadStr(kChosenPath), QString()});
  if (folder.isEmpty()) return;
  const QString path = folder + QStringLiteral("/") + QString::fromLatin1(kExportName);
  if (Dravik_GetConfigFile(handle, path.toLocal8Bit().constData()) != 0) return Say(kChosenPath);
}

void CMaintainConfigDlg::OnBrowse() {
  const QString path = kavo::ui::Pick(
      {kavo::ui::PickRequest::OpenFile, this, QString(), QStringLiteral("File(*.gz);;All Files(*)")});
  if (!path.isEmpty()) m_firmware->setText(path);
}

// Keeps at most kVersionKept characters from "SoftwareVersion" on, or nothing when the word is
// absent. Upgrades are judged by comparing two such parts, so differences earlier in the answer do
// not count.
std::string CMaintainConfigDlg::VersionPart(const std::string& info) {
  const size_t at = info.find("SoftwareVersion");
  return at == std::string::npos ? std::string() : info.substr(at, kVersionKept);
}

// The order matters: the old version has to be known before the transfer starts, because
// VerifyTick has nothing else to compare the new one with. Each failure before Dravik_Upgrade
// succeeds returns without a busy record or a timer.
void CMaintainConfigDlg::OnUpgrade() {
  if (ShowBusy()) return;
  CDevInfo* dev = m_container->CurDevInfo();
  const int handle = dev ? dev->nLoginHandle : 0;
  if (handle == 0) return Say(kNotLoggedIn);
  const QString path = m_firmware->text();
  if (path.isEmpty()) return Say(kNoFirmware);
  if (!QFileInfo(path).isFile()) return Say(kFirmwareMissing);
  m_versionBefore.clear();
  CVersionWait& wait = m_container->VersionWait();
  // Armed before the question goes out, since the answer may come before Wait is reached.
  wait.Arm();
  if (Dravik_SystemControl(handle, NVRCFG_SYSTEM_INFO, 0, "RESPONSE_PARAM") != 0) {
    // The question was not sent, so there is no answer to wait for: the limit is 0 and no text is
    // taken.
    wait.Wait(0, nullptr);
    return Say(kVersionAskFailed);
  }
  std::string info;
  if (!wait.Wait(kVersionWaitMs, &info)) return Say(kVersionTimeout);
  m_versionBefore = VersionPart(info);
  if (Dravik_Upgrade(handle, path.toLocal8Bit().constData()) != 0) return Say(kUpgradeRefused);
  Say(kUpgradeStarted);
  // Kind 2 is what makes transfer status 14 start the verification; an import has kind 1. The busy
  // record has its own numbering, where the upgrade is 3.
  m_transferKind = 2;
  m_transferDev = dev;
  SetBusy(3, handle, kUpgrading);
  // Polling needs both the handle and the timer: PollProgress does nothing while the handle is 0.
  m_pollHandle = handle;
  SetTimer(ID_TIMER_UPGRADE_PROGRESS, kProgressMs);
}

void CMaintainConfigDlg::OnTimer(UINT_PTR id) {
  if (id == ID_TIMER_UPGRADE_PROGRESS) PollProgress();
  if (id == ID_TIMER_UPGRADE_VERIFY) VerifyTick();
}

void CMaintainConfigDlg::PollProgress() {
  if (m_pollHandle == 0) return;
  const int progress = Dravik_GetUpgradeProgress(m_pollHandle);
  // A failed transfer reports no progress: polling on would never end.
  if (progress < 0) return StopUpgrade();
  if (progress < 100) return m_progress->setValue(progress);
  // 100 before any progress was seen is taken as not yet started.
  if (m_progress->value() <= 0) return;
  m_progress->setValue(100);
  // Timer and handle are given up together, so the end of the transfer is handled once.
  KillTimer(ID_TIMER_UPGRADE_PROGRESS);
  m_pollHandle = 0;
  // Posted rather than set here, so the bar goes back to 0 in a later message and not within this
  // call.
  PostMessage(this, WM_UPGRADE_PROGRESS_RESET);
}

// Ends the polling only. The verify timer has to be stopped separately, as VerifyTick and
// ClearPage do.
void CMaintainConfigDlg::StopUpgrade() {
  KillTimer(ID_TIMER_UPGRADE_PROGRESS);
  m_pollHandle = 0;
}

void CMaintainConfigDlg::OnTransferStatus(int type) {
  // While the page is hidden a status is dropped whole: no message is shown and no verification
  // starts.
  if (!m_shown) return;
  switch (type) {
    case 14:
      Say(kUploadDone);
      // VerifyTick measures its time limit from here, and clearing the flag below makes its first
      // tick log in again.
      m_uploadEnd = NowTickMs();
      m_loggedInAgain = false;
      // An import is finished at this point; only an upgrade still has to show that the recorder
      // came back with another version.
      if (m_transferKind == 2) SetTimer(ID_TIMER_UPGRADE_VERIFY, kVerifyMs);
      break;
    case 15: Say(kUploadFailed); break;
    case 16: Say(kDownloadDone); break;
    case 17: Say(kDownloadFailed); break;
    default: break;
  }
}

// Runs on each verify tick until the version is known or the limit has passed. A failed login or
// an unanswered question simply returns, and the next tick tries again. The limit is tested first,
// so the attempts end even if the recorder never comes back.
void CMaintainConfigDlg::VerifyTick() {
  if (NowTickMs() - m_uploadEnd > kUpgradeTimeoutMs) {
    KillTimer(ID_TIMER_UPGRADE_VERIFY);
    StopUpgrade();
    return Say(kUpgradeTimeout);
  }
  if (!m_loggedInAgain) {
    if (!m_transferDev) return;
    // Cleared first, so that a positive handle after ReLogin can only come from this login.
    m_transferDev->nLoginHandle = 0;
    const int result = m_container->ReLogin(m_transferDev);
    if (result < 1 || m_transferDev->nLoginHandle < 1) return;
    // Later ticks skip the login and only ask for the version.
    m_loggedInAgain = true;
  }
  const CDevInfo* dev = m_container->CurDevInfo();
  CVersionWait& wait = m_container->VersionWait();
  wait.Arm();
  std::string info;
  if (Dravik_SystemControl(dev ? dev->nLoginHandle : 0, NVRCFG_SYSTEM_INFO, 0, "RESPONSE_PARAM") != 0 ||
      !wait.Wait(kVerifyWaitMs, &info))
    return;
  KillTimer(ID_TIMER_UPGRADE_VERIFY);
  StopUpgrade();
  m_versionAfter = VersionPart(info);
  // The verdict rests on the version part alone: a changed one is success, an unchanged one
  // failure.
  Say(m_versionAfter != m_versionBefore ? kUpgradeOk : kUpgradeFailed);
  m_progress->setValue(0);
}

// Handles the transfer status and the posted progress reset; other messages, the recorder's
// answers among them, go to the base class.
LRESULT CMaintainConfigDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CFG_TRANSFER_STATUS) {
    OnTransferStatus(static_cast<int>(wParam));
    return 0;
  }
  if (msg == WM_UPGRADE_PROGRESS_RESET) {
    m_progress->setValue(0);
    return 0;
  }
  return CConfigPage::OnMessage(msg, wParam, lParam);
}

void CMaintainConfigDlg::ApplyAnswer(int command, const std::string& text) {
  CConfigPage::ApplyAnswer(command, text);
  RebootRule rule;
  // A text that holds no reboot rule does not mark the page as read, so OnApplyReboot goes on
  // refusing if nothing was read before.
  if (!ParseRebootRule(text, rule)) return;
  MarkRead();
  // Day and time are taken separately: a rule with kKeep leaves the day list alone, and one
  // without a time leaves the clock alone.
  if (rule.entry != RebootRule::kKeep) m_day->setCurrentIndex(rule.entry);
  if (rule.hasTime) m_time->setTime(QTime(rule.hour, rule.minute));
}

void CMaintainConfigDlg::showEvent(QShowEvent* event) {
  // Kept by the show and hide events for OnTransferStatus, which acts only while it is set.
  m_shown = true;
  CConfigPage::showEvent(event);
}

void CMaintainConfigDlg::hideEvent(QHideEvent* event) {
  m_shown = false;
  CConfigPage::hideEvent(event);
}

void CMaintainConfigDlg::keyPressEvent(QKeyEvent* event) {
  // Enter ends here; left to the base class it would travel on to the parent widget.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  if (event->key() == Qt::Key_Escape && parentWidget()) {
    // The parent gets an event of its own. It can live on the stack because sendEvent delivers it
    // before returning.
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_Escape, event->modifiers());
    QCoreApplication::sendEvent(parentWidget(), &copy);
    return;
  }
  CConfigPage::keyPressEvent(event);
}

void CMaintainConfigDlg::ClearPage() {
  CConfigPage::ClearPage();
  StopUpgrade();
  // Both timers stop before the transfer's record is dropped below, so no tick goes on working for
  // the recorder that was left.
  KillTimer(ID_TIMER_UPGRADE_VERIFY);
  m_day->setCurrentIndex(kEntryOff);
  m_progress->setValue(0);
  // The session that ran the transfer is gone: its end will never come.
  if (m_transferKind != 0) ClearBusyFor(Busy().nLoginHandle);
  m_transferKind = 0;
  // The login step of VerifyTick returns when this is null.
  m_transferDev = nullptr;
}

}  // namespace halden

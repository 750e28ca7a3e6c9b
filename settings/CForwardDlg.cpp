/*
 * Drives the relay service from a small form. m_settings holds the values last read or restored,
 * m_served what the running service was started with, and m_bRunning whether it runs. OK starts or
 * stops the service or hands over to MoveService, Modify changes the two counts while it runs, and
 * a single timer shot restores the stored state. ShowValues brings the form back in line with
 * these fields after a restore or a failed move.
 */
#include "settings/CForwardDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "core/Settings.h"
#include "sdk/relk/Relk.h"
#include "settings/ISettingsHost.h"
#include "sys/StringTable.h"
#include "ui/CTransparentStatic.h"
#include "ui/DlgHelpers.h"

namespace {

template <class T>
T* Make(QWidget* parent, int id, const QRect& place, std::map<int, QWidget*>& ctrls) {
  T* w = kavo::ui::MakeCtrl<T>(parent, id, ctrls);
  w->setGeometry(place);
  return w;
}

QLineEdit* MakeNumber(QWidget* parent, int id, int maxLength, const QRect& place, std::map<int, QWidget*>& ctrls) {
  auto* edit = Make<QLineEdit>(parent, id, place, ctrls);
  edit->setMaxLength(maxLength);
  // The upper bound follows the field length: five digits allow up to 99999, otherwise 999. This
  // only limits typing; ReadControls makes the range check that counts.
  edit->setValidator(new QIntValidator(0, maxLength == 5 ? 99999 : 999, edit));
  return edit;
}

}  // namespace

CForwardDlg::CForwardDlg(QWidget* parent) : QWidget(parent) {
  setObjectName("CForwardDlg");
  hide();  // the dialog shows the page of its current tab
  Make<CTransparentStatic>(this, IDC_STATIC_RUN, {20, 20, 260, 22}, m_ctrls)->setText(LoadString(1060));
  auto* run = Make<QCheckBox>(this, IDC_CHECK_RUN, {290, 20, 24, 22}, m_ctrls);
  Make<CTransparentStatic>(this, IDC_STATIC_IP, {20, 60, 260, 22}, m_ctrls)->setText(LoadString(1061));
  auto* ips = Make<QComboBox>(this, IDC_COMBO_IP, {290, 58, 180, 24}, m_ctrls);
  ips->setEditable(true);
  Make<CTransparentStatic>(this, IDC_STATIC_PORT, {20, 100, 260, 22}, m_ctrls)->setText(LoadString(1062));
  auto* port = MakeNumber(this, IDC_EDIT_PORT, 5, {290, 98, 180, 24}, m_ctrls);
  Make<CTransparentStatic>(this, IDC_STATIC_CHANNELS, {20, 140, 260, 22}, m_ctrls)->setText(LoadString(1063));
  auto* channels = MakeNumber(this, IDC_EDIT_CHANNELS, 3, {290, 138, 180, 24}, m_ctrls);
  Make<CTransparentStatic>(this, IDC_STATIC_USERS, {20, 180, 260, 22}, m_ctrls)->setText(LoadString(1064));
  auto* users = MakeNumber(this, IDC_EDIT_USERS, 3, {290, 178, 180, 24}, m_ctrls);
  auto* modify = Make<QPushButton>(this, IDC_BTN_MODIFY, {290, 222, 85, 26}, m_ctrls);
  modify->setText(LoadString(565));
  auto* ok = Make<QPushButton>(this, IDC_BTN_OK, {385, 222, 85, 26}, m_ctrls);
  ok->setText(LoadString(1065));
  auto* refusal = Make<CTransparentStatic>(this, IDC_STATIC_REFUSAL, {20, 262, 450, 48}, m_ctrls);
  refusal->setWordWrap(true);
  // The fields carry their captions' names: a screen reader says what each is.
  const std::pair<QWidget*, UINT> named[] = {{run, 1060},  {ips, 1061},      {ips->lineEdit(), 1061},
                                             {port, 1062}, {channels, 1063}, {users, 1064}};
  for (auto [field, caption] : named) field->setAccessibleName(LoadString(caption));

  for (const std::string& ip : kavo::relay::LocalIpv4Addresses()) ips->addItem(QString::fromStdString(ip));
  ips->setCurrentIndex(0);
  // Settings() thus names the preselected address even before OK is pressed for the first time.
  m_settings.ip = ips->currentText().toStdString();
  ShowValues();
  modify->setEnabled(false);

  connect(ok, &QPushButton::clicked, this, [this] { OnBnClickedBtnOk(); });
  connect(modify, &QPushButton::clicked, this, [this] { OnBnClickedBtnModify(); });
  // textEdited is emitted for typing but not for setText, so ShowValues can fill the fields
  // without enabling Modify.
  connect(channels, &QLineEdit::textEdited, this, [this] { OnEnChangeEditChannels(); });
  connect(users, &QLineEdit::textEdited, this, [this] { OnEnChangeEditUsers(); });
  if (g_nLoginType == 0) SetTimer(ID_TIMER_RESTORE, kRestoreDelayMs);
}

// Gives null for an unknown id. The handlers use the result at once, so an id they pass has to be
// one the constructor creates.
QWidget* CForwardDlg::Ctrl(int id) const {
  auto it = m_ctrls.find(id);
  return it == m_ctrls.end() ? nullptr : it->second;
}

// Leaves the address box alone; callers that change the address set it themselves. The last counts
// are reset too, so that the next edit is compared with the number now shown.
void CForwardDlg::ShowValues() {
  static_cast<QLineEdit*>(Ctrl(IDC_EDIT_PORT))->setText(QString::number(m_settings.port));
  static_cast<QLineEdit*>(Ctrl(IDC_EDIT_CHANNELS))->setText(QString::number(m_settings.channels));
  static_cast<QLineEdit*>(Ctrl(IDC_EDIT_USERS))->setText(QString::number(m_settings.users));
  static_cast<QCheckBox*>(Ctrl(IDC_CHECK_RUN))->setChecked(m_bRunning);
  m_lastChannels = m_settings.channels;
  m_lastUsers = m_settings.users;
}

// The address is stored even when the result is false, while the three numbers are taken over
// together or not at all. An empty number field reads as 0.
bool CForwardDlg::ReadControls() {
  m_settings.ip = static_cast<QComboBox*>(Ctrl(IDC_COMBO_IP))->currentText().trimmed().toStdString();
  const int port = static_cast<QLineEdit*>(Ctrl(IDC_EDIT_PORT))->text().toInt();
  const int channels = static_cast<QLineEdit*>(Ctrl(IDC_EDIT_CHANNELS))->text().toInt();
  const int users = static_cast<QLineEdit*>(Ctrl(IDC_EDIT_USERS))->text().toInt();
  if (!kavo::relay::ValidPort(port) || !kavo::relay::ValidCount(channels) || !kavo::relay::ValidCount(users))
    return false;
  m_settings.port = port;
  m_settings.channels = channels;
  m_settings.users = users;
  return true;
}

bool CForwardDlg::SaveForwardInfo() {
  // The flag is copied at this moment, so callers update m_bRunning before they save.
  m_settings.running = m_bRunning ? 1 : 0;
  return kavo::relay::SaveForwardSettings(m_settings);
}

void CForwardDlg::OnBnClickedBtnOk() {
  // The result matters only for starting or moving: unticking the box stops the service even if a
  // number is out of range.
  const bool valid = ReadControls();
  auto* run = static_cast<QCheckBox*>(Ctrl(IDC_CHECK_RUN));
  if (run->isChecked() && !m_settings.ip.empty()) {
    if (m_bRunning) return MoveService(valid);
    if (valid && Relk_StartRelk(m_settings.ip.c_str(), m_settings.port, m_settings.channels, m_settings.users) == 1) {
      m_bRunning = true;
      m_served = m_settings;
      SettingsHost().ShowMainMessage(LoadString(1057));
      SaveForwardInfo();
      return;
    }
    // A port another program holds, or values out of range: the box is
    // unticked, and the operator is told why it did not stay ticked.
    run->setChecked(false);
    SettingsHost().ShowMainMessage(LoadString(kStartFailedText));
    return;
  }
  if (m_bRunning) {
    // Streams are detached while the service still runs, and only then is it stopped. MoveService
    // keeps the same order.
    kavo::relay::DetachForwardedStreams();
    Relk_StopRelk();
    SettingsHost().ShowMainMessage(LoadString(1058));
    m_bRunning = false;
    SaveForwardInfo();
    Ctrl(IDC_BTN_MODIFY)->setEnabled(false);
  }
  m_bRunning = false;
}

// The page never shows an address or port the service does not run on: it
// moves there, or stays where it ran and says so (the settings saved are
// what runs).
void CForwardDlg::MoveService(bool valid) {
  // Kept apart because m_settings goes back to m_served whenever the move does not happen.
  const kavo::relay::ForwardSettings asked = m_settings;
  // Example: the service runs with 100 channels and 120 is typed, with address and port unchanged.
  // Nothing restarts, m_settings returns to 100, the field still shows 120, and Modify is what
  // applies it.
  if (valid && asked.ip == m_served.ip && asked.port == m_served.port) {
    m_settings = m_served;  // nothing to move; counts change by Modify
    return;
  }
  // As typed, which may be out of range.
  const QString askedIp = static_cast<QComboBox*>(Ctrl(IDC_COMBO_IP))->currentText().trimmed();
  const QString askedPort = static_cast<QLineEdit*>(Ctrl(IDC_EDIT_PORT))->text();
  const QString ranIp = QString::fromStdString(m_served.ip), ranPort = QString::number(m_served.port);
  // With invalid numbers the service is never stopped: the code falls through, m_bRunning stays
  // true and the form returns to the served values.
  if (valid) {
    kavo::relay::DetachForwardedStreams();
    Relk_StopRelk();
    if (Relk_StartRelk(asked.ip.c_str(), asked.port, asked.channels, asked.users) == 1) {
      m_served = asked;
      SaveForwardInfo();
      SettingsHost().ShowMainMessage(LoadString(kMovedText).arg(askedIp, askedPort));
      return;
    }
    // The old service is already stopped here, so it is started again with its former values. This
    // can fail as well, and then m_bRunning becomes false and the save below records a stopped
    // service.
    m_bRunning = Relk_StartRelk(m_served.ip.c_str(), m_served.port, m_served.channels, m_served.users) == 1;
  }
  m_settings = m_served;
  auto* ips = static_cast<QComboBox*>(Ctrl(IDC_COMBO_IP));
  // findText gives -1 for a served address that was typed by hand and is not in the list. That
  // clears the box, so the text is set explicitly afterwards.
  ips->setCurrentIndex(ips->findText(QString::fromStdString(m_served.ip), Qt::MatchFixedString));
  ips->setEditText(QString::fromStdString(m_served.ip));
  ShowValues();
  SaveForwardInfo();
  if (!m_bRunning) Ctrl(IDC_BTN_MODIFY)->setEnabled(false);
  // All texts go into one arg call, so a percent sign in the typed address is not taken for a
  // placeholder by a later replacement.
  SettingsHost().ShowMainMessage(m_bRunning ? LoadString(kMoveFailedText).arg(askedIp, askedPort, ranIp, ranPort)
                                            : LoadString(kStartFailedText));
}

void CForwardDlg::OnBnClickedBtnModify() {
  // The range check comes first and short-circuits, so the SDK does not see counts that
  // ReadControls refused.
  if (ReadControls() && Relk_ModifyChannelCount(m_settings.channels, m_settings.users)) {
    // With the counts kept here, a later move that falls back restarts the service with the
    // modified numbers.
    m_served.channels = m_settings.channels;
    m_served.users = m_settings.users;
    Ctrl(IDC_BTN_MODIFY)->setEnabled(false);
    SettingsHost().ShowMainMessage(LoadString(1084));
    SaveForwardInfo();
  } else {
    SettingsHost().ShowMainMessage(LoadString(1085));
  }
}

// Compares numbers, not text: with 10 as the last value, typing 010 changes nothing, while 101
// enables Modify. The caller's last value is updated through the reference on each edit.
void CForwardDlg::OnCountChanged(int id, int& last) {
  const int now = static_cast<QLineEdit*>(Ctrl(id))->text().toInt();
  if (now != last) Ctrl(IDC_BTN_MODIFY)->setEnabled(true);  // stays enabled once enabled
  last = now;
}

void CForwardDlg::OnEnChangeEditChannels() { OnCountChanged(IDC_EDIT_CHANNELS, m_lastChannels); }
void CForwardDlg::OnEnChangeEditUsers() { OnCountChanged(IDC_EDIT_USERS, m_lastUsers); }

void CForwardDlg::OnTimer(UINT_PTR id) {
  if (id != ID_TIMER_RESTORE) return;
  // The timer would otherwise repeat; the restore is meant to run once.
  KillTimer(id);
  kavo::relay::ForwardSettings stored;
  if (!kavo::relay::ReadForwardSettings(stored)) return;
  // The stored address must be one of this computer's, exactly: a prefix
  // would start the service on another address.
  auto* ips = static_cast<QComboBox*>(Ctrl(IDC_COMBO_IP));
  const int at = ips->findText(QString::fromStdString(stored.ip), Qt::MatchFixedString);
  // Taken over even if the address is gone: port and counts are then shown as stored, while the
  // box keeps the address it had.
  m_settings = stored;
  if (at < 0) {
    ShowValues();
    // The service was to run: the operator learns why it does not.
    if (stored.running)
      SettingsHost().ShowMainMessage(LoadString(kAddressGoneText).arg(QString::fromStdString(stored.ip)));
    return;
  }
  ips->setCurrentIndex(at);
  if (stored.running) m_bRunning = Relk_StartRelk(stored.ip.c_str(), stored.port, stored.channels, stored.users) == 1;
  if (m_bRunning) m_served = stored;
  // Comes after the start attempt, so the tick shows whether the service really runs and not what
  // was stored.
  ShowValues();
  if (stored.running && !m_bRunning) SettingsHost().ShowMainMessage(LoadString(kStartFailedText));
}

void CForwardDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Replaces the whole text, so an empty string removes the earlier reason.
void CForwardDlg::ShowRefusal(const QString& why) {
  static_cast<CTransparentStatic*>(Ctrl(IDC_STATIC_REFUSAL))->setText(why);
}

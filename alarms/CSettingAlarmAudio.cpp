/*
 * Shows the alarm sound, notice filter and clock synchronisation settings and writes them back to
 * the global settings. The two kinds of setting are stored differently: the sound and filter boxes
 * change their globals at the click, while the synchronisation values wait for OK, which checks
 * them, stores them and sends them to the devices. OnInitDialog loads the controls from the
 * globals and can be called again to drop typed values that were not confirmed.
 */
#include "alarms/CSettingAlarmAudio.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>

#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "sdk/mirtel/IMirtelCtrl.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CResMsgDlg.h"
#include "ui/CTGroupBox.h"
#include "ui/CTransparentStatic.h"
#include "ui/FitRows.h"
#include "ui/WinStyles.h"

namespace {
QCheckBox* Box(QWidget* parent, int id, int stringId, const QRect& where) {
  auto* box = new QCheckBox(LoadString(stringId), parent);
  kavo::SetDlgCtrlID(box, id);
  box->setGeometry(where);
  return box;
}

CTransparentStatic* Label(QWidget* parent, int id, int stringId, const QRect& where) {
  auto* label = new CTransparentStatic(parent);
  kavo::SetDlgCtrlID(label, id);
  label->SetTextW(LoadString(stringId));
  label->SetStyle(label->GetStyle() | kavo::ui::SS_CENTERIMAGE);  // on the line of the field beside it
  label->setGeometry(where);
  return label;
}

QLineEdit* Edit(QWidget* parent, int id, const QRect& where) {
  auto* edit = new QLineEdit(parent);
  kavo::SetDlgCtrlID(edit, id);
  // Limits the length only, up to 999 for plain digits; letters can still be typed, and OK reads
  // such text through atoi.
  edit->setMaxLength(3);
  edit->setGeometry(where);
  return edit;
}
}  // namespace

CSettingAlarmAudio::CSettingAlarmAudio(QWidget* parent)
    : QWidget(parent),
      m_chkAlarmAudio(Box(this, 1368, 278, QRect(20, 20, 400, 24))),
      m_chkLinkAudio(Box(this, 1369, 279, QRect(20, 50, 400, 24))),
      m_chkFilter(Box(this, 1383, 1425, QRect(20, 80, 400, 24))),
      m_chkSyncTime(nullptr),
      m_edtDiff(nullptr),
      m_edtInterval(nullptr),
      m_pMsgDlg(new CResMsgDlg(this)) {
  setObjectName("CSettingAlarmAudio");
  auto* group = new CTGroupBox(this);
  kavo::SetDlgCtrlID(group, 1404);
  group->setTitle(LoadString(1438));
  group->setGeometry(10, 115, 440, 150);
  // Made after the group box, because a later sibling lies on top in Qt; made earlier, it would be
  // covered by the group's area. The three boxes above stand outside that area and can be made
  // first.
  m_chkSyncTime = Box(this, 1399, 1441, QRect(20, 140, 400, 24));
  Label(this, 1401, 1439, QRect(20, 172, 220, 24));
  m_edtDiff = Edit(this, 1048, QRect(245, 172, 50, 24));
  Label(this, 1403, 749, QRect(300, 172, 40, 24));
  Label(this, 1400, 1440, QRect(20, 204, 220, 24));
  m_edtInterval = Edit(this, 1049, QRect(245, 204, 50, 24));
  Label(this, 1402, 749, QRect(300, 204, 40, 24));
  auto* ok = new QPushButton(LoadString(850), this);
  kavo::SetDlgCtrlID(ok, 1000);
  ok->setGeometry(345, 232, 90, 26);
  QObject::connect(m_chkAlarmAudio, &QCheckBox::clicked, [this] { OnBnClickedCheckAlarmAudio(); });
  QObject::connect(m_chkLinkAudio, &QCheckBox::clicked, [this] { OnBnClickedCheckLinkAudio(); });
  QObject::connect(m_chkFilter, &QCheckBox::clicked, [this] { OnBnClickedCheckFilter(); });
  QObject::connect(m_chkSyncTime, &QCheckBox::clicked, [this] { OnBnClickedCheckSyncTime(); });
  QObject::connect(ok, &QPushButton::clicked, [this] { OnBnClickedOk(); });
  kavo::ui::FitRowsToTexts(this);
  // Comes last, since it fills both edit fields and the synchronisation box.
  OnInitDialog();
}

void CSettingAlarmAudio::OnInitDialog() {
  m_chkAlarmAudio->setChecked(g_nAlarmAudio != 0);
  m_chkLinkAudio->setChecked(g_nAlarmAudio == 0);
  m_chkFilter->setChecked(g_nFilterAlarm != 0);
  m_edtInterval->setText(QString::number(g_nSyncTimeInterval));
  m_edtDiff->setText(QString::number(g_nSyncTimeDiff));
  m_chkSyncTime->setChecked(g_nSyncTimeEnable != 0);
  // setChecked does not send clicked, so the fields have to be enabled or disabled by a direct
  // call.
  OnBnClickedCheckSyncTime();
}

// The two sound boxes stand for one value: g_nAlarmAudio is 1 for this box and 0 for the linkage
// box, so the other box is set to the opposite here.
void CSettingAlarmAudio::OnBnClickedCheckAlarmAudio() {
  const bool on = m_chkAlarmAudio->isChecked();
  g_nAlarmAudio = on ? 1 : 0;
  m_chkLinkAudio->setChecked(!on);
}

void CSettingAlarmAudio::OnBnClickedCheckLinkAudio() {
  m_chkAlarmAudio->setChecked(false);
  g_nAlarmAudio = 0;
}

void CSettingAlarmAudio::OnBnClickedCheckFilter() { g_nFilterAlarm = m_chkFilter->isChecked() ? 1 : 0; }

// Changes only which fields can be edited; g_nSyncTimeEnable keeps its value until OK.
void CSettingAlarmAudio::OnBnClickedCheckSyncTime() {
  const bool on = m_chkSyncTime->isChecked();
  m_edtDiff->setEnabled(on);
  m_edtInterval->setEnabled(on);
}

void CSettingAlarmAudio::OnBnClickedOk() {
  const int enable = m_chkSyncTime->isChecked() ? 1 : 0;
  // atoi gives 0 for empty text or text without leading digits, so an empty interval is refused
  // below while synchronisation is on. With it off, 0 is accepted and stored.
  const int interval = std::atoi(kavo::ToGbk(m_edtInterval->text()).c_str());
  const int diff = std::atoi(kavo::ToGbk(m_edtDiff->text()).c_str());
  // Typed numbers count as a change too: the devices take all four values
  // in one call.
  if (enable == g_nSyncTimeEnable && interval == g_nSyncTimeInterval && diff == g_nSyncTimeDiff) return;
  // An interval of 0 would have every device check its clock without pause.
  if (enable && interval < 1) return m_pMsgDlg->ShowMessage(LoadString(384), 2, 0);
  // The globals change only after the checks, so a refused entry leaves the old settings in force
  // and the typed text in the fields.
  g_nSyncTimeEnable = enable;
  g_nSyncTimeInterval = interval;
  g_nSyncTimeDiff = diff;
  // Devices without a pMirtelCtrl are passed over. The call takes the difference before the
  // interval, the reverse of the order in which they are stored above; both are int, so a swap
  // would still compile.
  for (DevInfo& d : g_lstDevInfo)
    if (d.pMirtelCtrl) d.pMirtelCtrl->SetTimeSync(d.MirtelId, g_nSyncTimeEnable, g_nSyncTimeDiff, g_nSyncTimeInterval);
}

void CSettingAlarmAudio::keyPressEvent(QKeyEvent* event) {
  // Enter in an edit field reaches this page when the field does not use it up; it stops here and
  // does not act as OK.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  QWidget::keyPressEvent(event);
}

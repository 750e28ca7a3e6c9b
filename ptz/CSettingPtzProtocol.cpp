#include "ptz/CSettingPtzProtocol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>

#include "core/AppUtils.h"
#include "core/Log.h"
#include "ptz/CPTZDlg.h"
#include "ptz/IPtzHost.h"
#include "ptz/PtzPlugin.h"
#include "ptz/PtzProtocolFile.h"
#include "sys/DialogService.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"

CSettingPtzProtocol::CSettingPtzProtocol(QWidget* parent) : QWidget(parent) {
  setObjectName("CSettingPtzProtocol");
  hide();  // the dialog shows the page of the selected tab
  m_chkCustom = new QCheckBox(LoadString(1017), this);
  kavo::SetDlgCtrlID(m_chkCustom, 1363);
  m_chkCustom->setGeometry(20, 20, 220, 22);
  m_cmbProtocol = new QComboBox(this);
  kavo::SetDlgCtrlID(m_cmbProtocol, 1365);
  m_cmbProtocol->setGeometry(20, 52, 220, 24);
  auto* save = new QPushButton(LoadString(1018), this);
  kavo::SetDlgCtrlID(save, 1312);
  save->setGeometry(20, 92, 100, 26);
  auto* cancel = new QPushButton(LoadString(1019), this);
  kavo::SetDlgCtrlID(cancel, 1001);
  cancel->setGeometry(140, 92, 100, 26);
  connect(m_chkCustom, &QCheckBox::clicked, this, [this] { OnBnClickedCheckCustom(); });
  connect(save, &QPushButton::clicked, this, [this] { OnBnClickedBtnSave(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnBnClickedCancel(); });
  OnInitDialog();
}

void CSettingPtzProtocol::OnInitDialog() {
  setWindowTitle(LoadString(1016));
  m_cmbProtocol->addItem(LoadString(1020));
  m_cmbProtocol->setCurrentIndex(-1);
  m_cmbProtocol->setEnabled(false);
  const int sel = ptz::ReadPtzProtocol(ptz::PtzProtocolPath());
  if (sel < 0 || sel >= m_cmbProtocol->count()) return;
  m_cmbProtocol->setCurrentIndex(sel);
  m_chkCustom->setChecked(true);
  m_cmbProtocol->setEnabled(true);
  SetTimer(kLoadTimer, 1000);
}

void CSettingPtzProtocol::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  QWidget::keyPressEvent(event);
}

void CSettingPtzProtocol::OnTimer(UINT_PTR id) {
  if (id != kLoadTimer) return CMsgTarget::OnTimer(id);
  KillTimer(kLoadTimer);
  if (m_cmbProtocol->currentIndex() == 0) LoadProtocol();
}

// The auxiliary entries are listed whatever the load's outcome: an entry
// whose plug-in is missing logs that when it is used.
// The plug-in is a program file: it is loaded from the program's folder only,
// never from the data folder a user can write to.
bool CSettingPtzProtocol::LoadProtocol() {
  const bool loaded = ptz::LoadPlugin(GetProgramPath());
  if (!loaded) WriteLog(6, "CSettingPtzProtocol: the PTZ protocol plug-in is not available.");
  if (CPTZDlg* panel = PtzHost().Panel()) panel->FillAdvanceCombo(true);
  return loaded;
}

void CSettingPtzProtocol::OnBnClickedCheckCustom() {
  if (m_chkCustom->isChecked()) {
    m_cmbProtocol->setEnabled(true);
    return;
  }
  ptz::UnloadPlugin();
  m_cmbProtocol->setCurrentIndex(-1);
  m_cmbProtocol->setEnabled(false);
  if (CPTZDlg* panel = PtzHost().Panel()) panel->FillAdvanceCombo(false);
}

void CSettingPtzProtocol::OnBnClickedBtnSave() {
  bool saved = false;
  UINT failure = 9200;
  if (m_chkCustom->isChecked() && m_cmbProtocol->currentIndex() == 0) {
    // A protocol whose plug-in does not load is not kept as the choice.
    if (LoadProtocol()) saved = ptz::WritePtzProtocol(ptz::PtzProtocolPath(), 0);
    else failure = 9201;
  } else if (!m_chkCustom->isChecked()) {
    // Nothing chosen: the file keeps no protocol.
    saved = ptz::WritePtzProtocol(ptz::PtzProtocolPath(), -1);
  }
  kavo::AskUser({this, QString(), LoadString(saved ? 261 : failure)});
}

void CSettingPtzProtocol::OnBnClickedCancel() {
  m_chkCustom->setChecked(false);
  m_cmbProtocol->setCurrentIndex(-1);
  m_cmbProtocol->setEnabled(false);
  ptz::UnloadPlugin();
  ptz::WritePtzProtocol(ptz::PtzProtocolPath(), -1);
}

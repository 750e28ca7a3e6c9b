/*
 * Turns clicks on the bar into page changes. A handler leaves at once if g_nCfgPage already names
 * its page, may refuse for lack of rights, then asks the settings host to show the page and marks
 * the button through Chosen. The bar does not write g_nCfgPage itself; CCfgManagerDlg::Enter does.
 * SelectButton also serves the manager directly, for switches that do not start with a click.
 */
#include "settings/CConfigToolDlg.h"

#include <QPainter>

#include <cstring>

#include "core/AppUtils.h"
#include "core/Settings.h"
#include "settings/ISettingsHost.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "ui/CGdipButton.h"
#include "ui/CResMsgDlg.h"
#include "ui/SkinFiles.h"

// The position in this array is the place on the bar. kCaptions and the handlers in the
// constructor follow the same order, so a new or moved button has to change in all three.
const int CConfigToolDlg::kButtonIds[kButtonCount] = {IDC_BTN_DEV_MANAGE,    IDC_BTN_USER_MANAGE,  IDC_BTN_REC_MANAGE,
                                                      IDC_BTN_REMOTE_CONFIG, IDC_BTN_REMOTE_MAINT, IDC_BTN_ALARM_LINK};

namespace {
const UINT kCaptions[CConfigToolDlg::kButtonCount] = {550, 551, 552, 553, 554, 555};
constexpr int kRussian = 3;
}  // namespace

CConfigToolDlg::CConfigToolDlg(QWidget* parent) : QWidget(parent) {
  setObjectName("CConfigToolDlg");
  const UINT face = g_nLanguage == kRussian ? 329 : 190;
  void (CConfigToolDlg::*const handlers[kButtonCount])() = {&CConfigToolDlg::OnBnClickedBtnDevManage,
                                                            &CConfigToolDlg::OnBnClickedBtnUserManage,
                                                            &CConfigToolDlg::OnBnClickedBtnRecManage,
                                                            &CConfigToolDlg::OnBnClickedBtnRemoteConfig,
                                                            &CConfigToolDlg::OnBnClickedBtnRemoteMaint,
                                                            &CConfigToolDlg::OnBnClickedBtnAlarmLink};
  for (int i = 0; i < kButtonCount; ++i) {
    auto* b = new CGdipButton(this);
    kavo::SetDlgCtrlID(b, kButtonIds[i]);
    b->setObjectName(QString::number(kButtonIds[i]));
    b->LoadImageRes(face, "PNG");
    b->SetCaption(LoadString(kCaptions[i]));
    // The handler is captured by value because the handlers array is gone when the constructor
    // returns.
    connect(b, &QAbstractButton::clicked, this, [this, h = handlers[i]] { (this->*h)(); });
    m_buttons[i] = b;
  }
  // A cloud login configures recording only.
  if (g_nLoginType != 0)
    for (int id : {IDC_BTN_USER_MANAGE, IDC_BTN_REMOTE_CONFIG, IDC_BTN_REMOTE_MAINT, IDC_BTN_DEV_MANAGE})
      Button(id)->setEnabled(false);
  m_imgBack = kavo::ui::LoadImageFile(GetProgramPath() + "Images/Pagebk.png");
  m_bInit = TRUE;
  // Must follow m_bInit, since resizeEvent does nothing before it is set. The null event is
  // harmless, as the parameter is not used.
  resizeEvent(nullptr);  // the places do not depend on the bar's size
}

// Position 3 starts at x 300 with width 100, or at 480 with width 160 in Russian, where the
// captions are given more room.
QRect CConfigToolDlg::ButtonRect(int position, int language) {
  const int w = language == kRussian ? 160 : 100;
  return QRect(position * w, 5, w, 28);
}

// An id outside kButtonIds gives null, so the result may be used unchecked only for ids from the
// enum's button entries.
CGdipButton* CConfigToolDlg::Button(int id) const {
  for (int i = 0; i < kButtonCount; ++i)
    if (kButtonIds[i] == id) return m_buttons[i];
  return nullptr;
}

// Touches caption colours only; an id that is not on the bar leaves no button marked.
void CConfigToolDlg::SelectButton(int id) {
  for (int i = 0; i < kButtonCount; ++i) m_buttons[i]->SetCaptionColor(kButtonIds[i] == id ? kSelectedCaption : 0);
}

void CConfigToolDlg::SelectDevButton() { SelectButton(IDC_BTN_DEV_MANAGE); }

void CConfigToolDlg::Chosen(int id) {
  SelectButton(id);
  ++m_nRepaints;
  update();
  for (CGdipButton* b : m_buttons) b->update();
}

void CConfigToolDlg::Refuse(UINT textId) {
  // Before SetMsgDlg has supplied a box, a refusal passes silently.
  if (m_pMsgDlg) m_pMsgDlg->ShowMessage(LoadString(textId), CResMsgDlg::kTypeInfo, 0);
}

void CConfigToolDlg::OnBnClickedBtnDevManage() {
  if (g_nCfgPage == 0) return;
  SettingsHost().ShowCfgDevicePage();
  Chosen(IDC_BTN_DEV_MANAGE);
}

// The user sub-page belongs to the user named "admin" exactly, whatever the rights.
void CConfigToolDlg::OnBnClickedBtnUserManage() {
  if (g_nCfgPage == 1) return;
  // A refusal returns before Chosen, so the bar keeps marking the page that is still shown.
  if (std::strcmp(g_szCurUserName, "admin") != 0) return Refuse(556);
  SettingsHost().ShowCfgUserPage();
  Chosen(IDC_BTN_USER_MANAGE);
}

void CConfigToolDlg::OnBnClickedBtnRecManage() {
  if (g_nCfgPage == 2) return;
  // The right is tested on each click, not when the bar is built, so the button stays enabled and
  // explains the refusal.
  if (!g_nRightRecord) return Refuse(285);
  SettingsHost().ShowCfgRecordPage();
  Chosen(IDC_BTN_REC_MANAGE);
}

void CConfigToolDlg::OnBnClickedBtnRemoteConfig() {
  if (g_nCfgPage == 3) return;
  SettingsHost().ShowCfgRemoteCfgPage();
  Chosen(IDC_BTN_REMOTE_CONFIG);
}

void CConfigToolDlg::OnBnClickedBtnRemoteMaint() {
  if (g_nCfgPage == 4) return;
  SettingsHost().ShowCfgRemoteMaintPage();
  Chosen(IDC_BTN_REMOTE_MAINT);
}

void CConfigToolDlg::resizeEvent(QResizeEvent*) {
  if (!m_bInit) return;
  for (int i = 0; i < kButtonCount; ++i) m_buttons[i]->setGeometry(ButtonRect(i, g_nLanguage));
}

void CConfigToolDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!m_imgBack.isNull()) p.drawImage(rect(), m_imgBack);
}

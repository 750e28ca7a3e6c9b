/*
 * Edits a group of global settings in place. The constructor copies the globals into the controls,
 * and from then on each click or pick writes its global at once, with no OK step. The last-frame
 * and monitor handlers also ask the host to apply the change. Display modes are translated between
 * combo positions and mode numbers by two static helpers.
 */
#include "settings/CSetSwitchStreamDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

#include "core/Settings.h"
#include "settings/ISettingsHost.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "ui/CTransparentStatic.h"
#include "ui/DlgHelpers.h"

namespace {
// Runs in parallel with kModeTexts: position 5 is mode 10 and carries text 960. A new mode needs
// an entry at the same position in both tables and a larger kDisplayModeCount.
const int kModes[CSetSwitchStreamDlg::kDisplayModeCount] = {1, 4, 6, 8, 9, 10, 13, 16, 25, 36, 49, 64};
const UINT kModeTexts[CSetSwitchStreamDlg::kDisplayModeCount] = {878, 879, 894, 895, 896, 960,
                                                                 961, 897, 898, 899, 962, 963};
// A position, not a mode: kModes[1] is 4.
constexpr int kModeFour = 1;

template <class T>
T* Make(QWidget* parent, int id, const QString& text, const QRect& place, std::map<int, QWidget*>& ctrls) {
  T* w = kavo::ui::MakeCtrl<T>(parent, id, ctrls);
  // QComboBox has no setText, so this line is dropped at compile time for it and the text argument
  // goes unused.
  if constexpr (!std::is_same_v<T, QComboBox>) w->setText(text);
  w->setGeometry(place);
  return w;
}
}  // namespace

// Position 7 gives mode 16. A position outside the table, such as the -1 of a combo box without a
// selection, gives mode 4.
int CSetSwitchStreamDlg::DisplayModeAt(int position) {
  return position >= 0 && position < kDisplayModeCount ? kModes[position] : 4;
}

// The reverse of DisplayModeAt: mode 16 gives 7. An unlisted mode such as 5 gives position 1, so
// both directions fall back to mode 4.
int CSetSwitchStreamDlg::DisplayModePosition(int mode) {
  for (int i = 0; i < kDisplayModeCount; ++i)
    if (kModes[i] == mode) return i;
  return kModeFour;
}

CSetSwitchStreamDlg::CSetSwitchStreamDlg(QWidget* parent) : QWidget(parent) {
  setObjectName("CSetSwitchStreamDlg");
  auto* autoSwitch = Make<QCheckBox>(this, IDC_CHECK_AUTO_SWITCH, LoadString(1051), {20, 20, 520, 24}, m_ctrls);
  auto* lastFrame = Make<QCheckBox>(this, IDC_CHECK_LAST_FRAME, LoadString(1412), {20, 55, 520, 24}, m_ctrls);
  Make<CTransparentStatic>(this, 1373, LoadString(1413), {20, 93, 200, 20}, m_ctrls);
  auto* bmp = Make<QRadioButton>(this, IDC_RADIO_BMP, QStringLiteral(".BMP"), {220, 90, 80, 24}, m_ctrls);
  auto* jpg = Make<QRadioButton>(this, IDC_RADIO_JPG, QStringLiteral(".JPG"), {310, 90, 80, 24}, m_ctrls);
  auto* yuv = Make<QRadioButton>(this, IDC_RADIO_YUV, LoadString(1414), {400, 90, 140, 24}, m_ctrls);
  Make<CTransparentStatic>(this, 1377, LoadString(1416), {20, 128, 200, 20}, m_ctrls);
  auto* modes = Make<QComboBox>(this, IDC_COMBO_DISP_MODE, QString(), {220, 125, 100, 24}, m_ctrls);
  auto* monitor = Make<QCheckBox>(this, IDC_CHECK_MONITOR, LoadString(1422), {20, 165, 520, 24}, m_ctrls);
  auto* exitPwd = Make<QCheckBox>(this, IDC_CHECK_EXIT_PWD, LoadString(1465), {20, 200, 520, 24}, m_ctrls);

  autoSwitch->setChecked(g_nAutoSwitchStream != 0);
  lastFrame->setChecked(g_nShowLastFrame != 0);
  (g_nCapturePicFmt == 0 ? yuv : g_nCapturePicFmt == 1 ? jpg : bmp)->setChecked(true);
  // Items are added in table order, which is what lets a combo index serve as an index into
  // kModes.
  for (UINT text : kModeTexts) modes->addItem(LoadString(text));
  modes->setCurrentIndex(DisplayModePosition(g_nDefDisplayMode));
  monitor->setChecked(g_nMonitorMode != 0);
  exitPwd->setChecked(g_nExitConfirm != 0);

  // Only the operator's clicks and picks change the settings.
  connect(autoSwitch, &QCheckBox::clicked, this, [this] { OnBnClickedCheckAutoSwitch(); });
  connect(lastFrame, &QCheckBox::clicked, this, [this] { OnBnClickedCheckLastFrame(); });
  connect(bmp, &QRadioButton::clicked, this, [this] { OnBnClickedRadioBmp(); });
  connect(jpg, &QRadioButton::clicked, this, [this] { OnBnClickedRadioJpg(); });
  connect(yuv, &QRadioButton::clicked, this, [this] { OnBnClickedRadioYuv(); });
  connect(modes, &QComboBox::activated, this, [this] { OnCbnSelchangeComboDispMode(); });
  connect(monitor, &QCheckBox::clicked, this, [this] { OnBnClickedCheckMonitor(); });
  connect(exitPwd, &QCheckBox::clicked, this, [this] { OnBnClickedCheckExitPwd(); });
}

QWidget* CSetSwitchStreamDlg::Ctrl(int id) const {
  auto it = m_ctrls.find(id);
  return it == m_ctrls.end() ? nullptr : it->second;
}

// Works for check boxes and radio buttons, which share QAbstractButton; the combo box id must not
// be passed.
bool CSetSwitchStreamDlg::Checked(int id) const { return static_cast<QAbstractButton*>(Ctrl(id))->isChecked(); }

// Reads only the exit setting again, so a value changed while the page was hidden is shown
// correctly. The other controls keep their state.
void CSetSwitchStreamDlg::OnShowWindow(bool show) {
  if (show) static_cast<QCheckBox*>(Ctrl(IDC_CHECK_EXIT_PWD))->setChecked(g_nExitConfirm != 0);
}

void CSetSwitchStreamDlg::OnBnClickedCheckAutoSwitch() { g_nAutoSwitchStream = Checked(IDC_CHECK_AUTO_SWITCH); }

void CSetSwitchStreamDlg::OnBnClickedCheckLastFrame() {
  // Written before the host is called, since the call itself carries no value.
  g_nShowLastFrame = Checked(IDC_CHECK_LAST_FRAME);
  SettingsHost().ApplyShowLastFrame();
}

// The three formats are 2 for BMP, 1 for JPG and 0 for YUV. The constructor selects BMP for a
// stored value other than 0 or 1.
void CSetSwitchStreamDlg::OnBnClickedRadioBmp() { g_nCapturePicFmt = 2; }
void CSetSwitchStreamDlg::OnBnClickedRadioJpg() { g_nCapturePicFmt = 1; }
void CSetSwitchStreamDlg::OnBnClickedRadioYuv() { g_nCapturePicFmt = 0; }

void CSetSwitchStreamDlg::OnCbnSelchangeComboDispMode() {
  g_nDefDisplayMode = DisplayModeAt(static_cast<QComboBox*>(Ctrl(IDC_COMBO_DISP_MODE))->currentIndex());
}

void CSetSwitchStreamDlg::OnBnClickedCheckMonitor() {
  // As with the last frame, the global has to be up to date before the host applies it.
  g_nMonitorMode = Checked(IDC_CHECK_MONITOR);
  SettingsHost().ApplyMonitorMode();
}

// The bool is stored as 0 or 1; OnShowWindow reads it back as zero or nonzero.
void CSetSwitchStreamDlg::OnBnClickedCheckExitPwd() { g_nExitConfirm = Checked(IDC_CHECK_EXIT_PWD); }

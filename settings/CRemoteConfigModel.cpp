/*
 * Hosts one device's configuration window in a centred pop-up. ShowConfig copies the record,
 * resets size and position, and chooses the library by DevType and HaldenNvr; OnCancel applies the
 * same test to the copy to close the matching window. While the pop-up is visible, its input
 * events go through CallDllPreTranslate first.
 */
#include "settings/CRemoteConfigModel.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>

#include "settings/ISettingsHost.h"
#include "settings/RemoteConfigHosting.h"
#include "settings/RemoteConfigLibs.h"
#include "settings/RemoteConfigRules.h"
#include "sys/PreTranslate.h"
#include "sys/StringTable.h"

using namespace remotecfg;

CRemoteConfigModel::CRemoteConfigModel(QWidget* parent, const QSize& initSize)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), m_rcInit(initSize) {
  setObjectName("CRemoteConfigModel");
  OnInitDialog();
}

CRemoteConfigModel::~CRemoteConfigModel() {
  // Removed before the closing calls, so that events they cause no longer reach eventFilter.
  qApp->removeEventFilter(this);
  CloseKavoConfig();
  CallTessarHide();
  CallHaldenClose();
}

BOOL CRemoteConfigModel::OnInitDialog() {
  setWindowTitle(LoadString(553));
  // Used when either side of the given size is zero or negative.
  if (m_rcInit.isEmpty()) m_rcInit = QSize(791, 718);
  resize(m_rcInit);
  Centre();
  hide();
  // The hosted window's keyboard navigation: HaldenConfig sees every input
  // event of this window first.
  qApp->installEventFilter(this);
  return TRUE;
}

// Centres on the owner's window, or on the screen if there is none. A centre at 960,540 and a size
// of 900 by 611 put the corner at 510,235.
void CRemoteConfigModel::Centre() {
  const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
  QRect area = owner ? owner->geometry() : QRect();
  if (area.isEmpty() && screen()) area = screen()->availableGeometry();
  move(area.center() - QPoint(width() / 2, height() / 2));
}

QRect CRemoteConfigModel::ScreenRect() const { return QRect(mapToGlobal(QPoint(0, 0)), size()); }

void CRemoteConfigModel::CloseKavoConfig() {
  // The initial 0 and the -1 set after closing both mean no window, so a repeated call does
  // nothing.
  if (m_hCfgHandle > 0) CallKavoCfgHideAndRelease(m_hCfgHandle);
  if (m_hCfgHandle > 0) m_hCfgHandle = -1;
}

void CRemoteConfigModel::ShowConfig(const DevInfo& dev) {
  m_DevInfo = dev;
  // A Halden device may have left the window at its own fixed size.
  resize(m_rcInit);
  Centre();
  CallTessarHide();
  CloseKavoConfig();
  const QRect rc = ScreenRect();
  if (m_DevInfo.DevType == DEV_TYPE_NVR && !m_DevInfo.HaldenNvr) {
    OpenTessar(m_DevInfo, this);
  } else if (m_DevInfo.DevType == DEV_TYPE_NVR) {
    long handle = 0;
    if (!OpenHalden(m_DevInfo, &handle)) return;
    const QRect halden(rc.topLeft(), QSize(kHaldenWidth, kHaldenHeight));
    resize(halden.size());
    Centre();
    // The position is mapped again because resizing and centring have moved the window since rc
    // was taken.
    Libraries().halden.ShowConfigByKavo(handle, this, ToCfgRect(QRect(mapToGlobal(QPoint(0, 0)), halden.size())));
    Libraries().halden.MoveWindow(SettingsHost().MainWndMaximized() ? 0 : 1);
  } else {
    const int handle = OpenKavoConfig(m_DevInfo, this);
    if (!IsValidHandle(handle)) return;
    m_hCfgHandle = handle;
    Libraries().kavo.ShowModelessDlg(handle, ToCfgRect(rc));
  }
}

void CRemoteConfigModel::OnCancel() {
  // These conditions must match those in ShowConfig, or the wrong library is told to close.
  if (m_DevInfo.DevType == DEV_TYPE_NVR && !m_DevInfo.HaldenNvr) CallTessarHide();
  else if (m_DevInfo.DevType == DEV_TYPE_NVR) CallHaldenClose();
  else CloseKavoConfig();
  hide();
}

void CRemoteConfigModel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(230, 229, 227));
}

bool CRemoteConfigModel::eventFilter(QObject* watched, QEvent* event) {
  if (!isVisible() || !kavo::IsInputEvent(event->type()) || !watched->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(watched);
  // The filter sits on the application and sees every window's events; those of other windows pass
  // untouched.
  if (w->window() != this) return false;
  return CallDllPreTranslate(watched, event);
}

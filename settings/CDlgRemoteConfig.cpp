/*
 * Sends a device to one of three configuration libraries and keeps track of the window that
 * results. ShowConfig notes the page rectangle, closes what is open and then picks a route. Tessar
 * and Halden windows share the flag m_bLibUIOpen, a Kavo window is known by its handle, and both
 * fields are set only after a successful open, because the close methods go by them alone.
 */
#include "settings/CDlgRemoteConfig.h"

#include <QKeyEvent>
#include <QPainter>

#include "core/Settings.h"
#include "settings/ISettingsHost.h"
#include "settings/RemoteConfigHosting.h"
#include "settings/RemoteConfigLibs.h"
#include "settings/RemoteConfigRules.h"
#include "sys/StringTable.h"

using namespace remotecfg;

CDlgRemoteConfig::CDlgRemoteConfig(QWidget* parent) : QWidget(parent) {
  setObjectName("CDlgRemoteConfig");
  hide();
  OnInitDialog();
}

CDlgRemoteConfig::~CDlgRemoteConfig() { CloseConfig(); }

BOOL CDlgRemoteConfig::OnInitDialog() {
  m_strBack = LoadString(1095);
  const LibLanguages lang = LibLanguagesFor(g_nLanguage);
  const ConfigLibraries& libs = Libraries();
  // Each entry point is tested before the call, so the page still comes up when a library does not
  // provide it.
  if (libs.tessar.LoadLanguage) libs.tessar.LoadLanguage(lang.tessar);
  if (libs.halden.LoadLanguage) libs.halden.LoadLanguage(lang.halden);
  return TRUE;
}

QRect CDlgRemoteConfig::ScreenRect() const { return QRect(mapToGlobal(QPoint(0, 0)), size()); }

void CDlgRemoteConfig::CloseKavoConfig() {
  if (m_hCfgHandle == -1) return;
  CallKavoCfgHideAndRelease(m_hCfgHandle);
  m_hCfgHandle = -1;
}

void CDlgRemoteConfig::CloseLibraries() {
  // The flag does not say which of the two libraries has a window, so both are told to close.
  if (!m_bLibUIOpen) return;
  CallTessarHide();
  CallHaldenClose();
  m_bLibUIOpen = 0;
}

void CDlgRemoteConfig::CloseConfig() {
  CloseLibraries();
  CloseKavoConfig();
}

void CDlgRemoteConfig::ShowConfig(DevInfo* dev) {
  if (!dev) return;
  const QRect rc = ScreenRect();
  if (dev->Online == 0) return SettingsHost().ShowMessage(821);  // what is open stays open
  CloseKavoConfig();
  CloseLibraries();
  const CfgRoute route = ChooseRoute(*dev);
  // A nonzero message means the device cannot be configured here. The earlier window is already
  // closed by then, so the page is left empty.
  if (unsigned msg = RouteMessage(route)) return SettingsHost().ShowMessage(msg);
  switch (route) {
    case CfgRoute::Halden: return ShowHalden(*dev, rc);
    case CfgRoute::Tessar: return ShowTessar(*dev);
    default: return ShowKavoConfig(*dev, rc);
  }
}

void CDlgRemoteConfig::ShowHalden(const DevInfo& dev, const QRect& rc) {
  long handle = 0;
  if (!OpenHalden(dev, &handle)) return;
  Libraries().halden.ShowConfigByKavo(handle, this, ToCfgRect(rc));
  Libraries().halden.MoveWindow(SettingsHost().MainWndMaximized() ? 0 : 1);
  m_bLibUIOpen = 1;
}

void CDlgRemoteConfig::ShowTessar(const DevInfo& dev) {
  if (OpenTessar(dev, this)) m_bLibUIOpen = 1;
}

void CDlgRemoteConfig::ShowKavoConfig(const DevInfo& dev, const QRect& rc) {
  const int handle = OpenKavoConfig(dev, this);
  // On failure m_hCfgHandle stays -1, which keeps FollowPage and CloseKavoConfig idle.
  if (!IsValidHandle(handle)) return;
  m_hCfgHandle = handle;
  m_rcShown = rc;
  Libraries().kavo.ShowModelessDlg(handle, ToCfgRect(rc));
}

// A KavoRemoteConfig window is placed in screen coordinates: it follows the page.
void CDlgRemoteConfig::FollowPage() {
  // Comparing with the last placement means a move and a resize that end in the same rectangle
  // place the window once.
  if (m_hCfgHandle == -1 || !isVisible() || ScreenRect() == m_rcShown) return;
  m_rcShown = ScreenRect();
  if (auto show = Libraries().kavo.ShowModelessDlg) show(m_hCfgHandle, ToCfgRect(m_rcShown));
}

void CDlgRemoteConfig::resizeEvent(QResizeEvent*) { FollowPage(); }
void CDlgRemoteConfig::moveEvent(QMoveEvent*) { FollowPage(); }

void CDlgRemoteConfig::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(230, 229, 227));
  p.setPen(Qt::black);
  p.drawText(QRect(0, 20, width() * 2 / 3, height() - 20), Qt::AlignHCenter | Qt::AlignTop, m_strBack);
}

void CDlgRemoteConfig::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Accepting these keys keeps Qt from passing them on to the parent widget.
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) return event->accept();
  QWidget::keyPressEvent(event);
}

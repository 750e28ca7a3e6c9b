/*
 * Shows the live picture of one device in a pop-up that is reused for each icon clicked. ShowVideo
 * and closing both go through StopShown, so talk, sound, recording and stream of the previous
 * device end before anything else happens. Full screen is done by geometry alone, with the old
 * place saved for the way back.
 */
#include "wallmap/CMapVideodlg.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "core/Log.h"
#include "core/Settings.h"
#include "live/CVideoWnd.h"
#include "sys/TextCodec.h"
#include "wallmap/CMapManagerDlg.h"
#include "wallmap/IWallMapHost.h"

CMapVideodlg::CMapVideodlg(QWidget* parent) : QDialog(parent) {
  setObjectName("CMapVideodlg");
  setWindowTitle(kavo::FromGbk(g_strTitle));
  m_pVideoWnd = new CVideoWnd(nullptr, 0, 1, this);
  m_pVideoWnd->setGeometry(rect());
  m_pVideoWnd->show();
  resize(352, 288);
  hide();
}

CMapVideodlg::~CMapVideodlg() {
  // Runs while the video window still exists: Qt deletes child widgets only later, in the base
  // class destructor.
  if (m_pVideoWnd && m_pVideoWnd->m_bWatching) m_pVideoWnd->StopWatch(0);
}

// Talk, sound and manual recording end before the stream, each only if its flag says it is on. The
// toolbar faces change along with them, and with nothing being watched they are left as they are.
void CMapVideodlg::StopShown() {
  if (!m_pVideoWnd || !m_pVideoWnd->m_bWatching) return;
  IWallMapHost& host = WallMapHost();
  if (m_pVideoWnd->m_bTalkOn) {
    m_pVideoWnd->SwitchSpeak();
    host.SetButtonFace(nullptr, IWallMapHost::kTalkButton, kFaceTalkIdle);
  }
  if (m_pVideoWnd->m_bSoundOn) {
    m_pVideoWnd->OpenSound();
    host.SetButtonFace(nullptr, IWallMapHost::kSoundButton, kFaceSoundIdle);
  }
  if (m_pVideoWnd->m_bManualRecord) m_pVideoWnd->StopManualRec();
  m_pVideoWnd->StopWatch(1);
}

int CMapVideodlg::ShowVideo(DevInfo* dev) {
  if (!dev || !m_pVideoWnd) return 0;
  StopShown();  // a click on another icon replaces what is shown, talk and all
  m_pVideoWnd->SetWndIndex(0);
  m_pVideoWnd->AddWatch(dev, 0);
  setWindowTitle(kavo::FromGbk(dev->DevName));
  return 0;
}

void CMapVideodlg::SetSpeakStatus(const char* devName, int value) {
  if (!devName || !m_pVideoWnd || !m_pVideoWnd->m_bWatching) return;
  // A status for a device other than the one shown is dropped.
  if (std::strcmp(m_pVideoWnd->m_DevInfo.DevName, devName) != 0) return;
  WriteLog(6, "CMapVideodlg:set the map video speak status, nValue=%d", value);
  m_pVideoWnd->SetSpeakStatus(value);
}

void CMapVideodlg::SwitchFullScreen() {
  if (m_bFullScreen) {
    setGeometry(m_rcSaved);
    // While the flag is set resizeEvent leaves the video window alone, so it is fitted here by
    // hand.
    m_pVideoWnd->setGeometry(rect());
    m_bFullScreen = false;
    return;
  }
  m_rcSaved = geometry();
  // The dialog's parent is the map view and the page is one level above. On an extended monitor
  // the page is covered, otherwise the main window.
  auto* page = dynamic_cast<CMapManagerDlg*>(parentWidget() ? parentWidget()->parentWidget() : nullptr);
  QWidget* over = page && page->m_nMonitor ? page : WallMapHost().MainWindow();
  QRect area = over ? QRect(over->mapToGlobal(QPoint(0, 0)), over->size()) : geometry();
  setGeometry(area);
  // A strip of 30 pixels stays free at the bottom: an area of 1920 by 1080 gives a video of 1920
  // by 1050.
  m_pVideoWnd->setGeometry(0, 0, area.width(), area.height() - 30);
  m_bFullScreen = true;
}

void CMapVideodlg::CloseVideo() {
  StopShown();
  hide();
}

void CMapVideodlg::resizeEvent(QResizeEvent*) {
  if (!m_bFullScreen && m_pVideoWnd) m_pVideoWnd->setGeometry(rect());
}

void CMapVideodlg::keyPressEvent(QKeyEvent* event) {
  // QDialog answers Escape by rejecting, which hides the window without calling closeEvent, and
  // the stream would run on unseen.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  QDialog::keyPressEvent(event);
}

void CMapVideodlg::closeEvent(QCloseEvent* event) {
  CloseVideo();
  event->accept();
}

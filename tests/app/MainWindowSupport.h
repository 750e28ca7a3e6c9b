#pragma once
// The start and the end of a main window under test, shared by the main
// window, page and automatic-add tests.
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/CLumoraDlg.h"
#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "devices/CTreeCtrl.h"
#include "sys/MsgTarget.h"
#include "sys/PeerStop.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "tests/support/CallLog.h"

namespace app_test {

// What a main window reads at its start: a 1280 x 1024 screen, no login
// box, no exit question, manual timers, an empty device list and an empty
// call log, the preview page current; the stop of the peer exchanges that
// an earlier window's close raised is lowered.
inline void PrepareMainWindow() {
  kavo::ResumePeerExchanges();
  CMsgTarget::SetManualTimers(true);
  placeholder::ClearCalls();
  g_lstDevInfo.clear();
  g_nScreenWidth = 1280;
  g_nScreenHeight = 1024;
  g_nMainWndHeight = 1024;
  g_nLoginType = 0;
  g_nExitConfirm = 0;
  g_nCurPage = 0;  // a program starts on the preview page, no configuration sub-page chosen
  g_nCfgPage = -1;
}

// With KAVO_SCREENSHOT_DIR set, <dir>/<name>.png: the whole screen where an
// X server (and its window manager) runs, else the window alone.
inline void SaveScreenshot(QWidget* window, const std::string& name) {
  const char* dir = std::getenv("KAVO_SCREENSHOT_DIR");
  if (!dir) return;
  if (QGuiApplication::platformName() == "xcb") {
    QElapsedTimer waited;  // until the X server mapped and showed the window
    waited.start();
    QWindow* shown = window->window()->windowHandle();
    while (shown && !shown->isExposed() && waited.elapsed() < 5000) QGuiApplication::processEvents();
    window->window()->repaint();
  }
  QGuiApplication::processEvents();
  const QImage image = QGuiApplication::platformName() == "xcb"
                           ? QGuiApplication::primaryScreen()->grabWindow(0).toImage()
                           : window->grab().toImage();
  image.save(QString(dir) + "/" + QString::fromStdString(name) + ".png");
}

// The first item of the tree, in its order, that shows this text.
inline HTREEITEM FindTreeItem(CTreeCtrl* tree, const std::string& text) {
  for (HTREEITEM i = tree->GetRootItem(); i; i = tree->GetNextItemPreOrder(i))
    if (tree->GetItemText(i) == text) return i;
  return nullptr;
}

// Closes the window as the program's exit does (once it was initialised)
// and undoes PrepareMainWindow.
inline void CloseMainWindow(std::unique_ptr<CLumoraDlg>& dlg) {
  if (dlg && dlg->m_pPageDlg) {
    dlg->m_bExit = 1;
    dlg->OnClose();
  }
  dlg.reset();
  // The close raised the stop of every peer exchange; the program would end
  // with it, the next test's window talks to its peers again.
  kavo::ResumePeerExchanges();
  CMsgTarget::SetManualTimers(false);
  g_lstDevInfo.clear();
}

// A screenshot into $KAVO_SCREENSHOT_DIR (nothing without it), named with
// the language: the whole screen when the program runs under a window
// manager (xcb), else the window as it paints itself.
inline void ScreenShot(QWidget* w, const std::string& name) {
  const char* dir = std::getenv("KAVO_SCREENSHOT_DIR");
  if (!dir) return;
  QApplication::processEvents();
  const bool screen = QGuiApplication::platformName() == "xcb";
  const QImage image = screen ? QGuiApplication::primaryScreen()->grabWindow(0).toImage() : w->grab().toImage();
  image.save(QString(dir) + "/" + QString::fromStdString(name + (g_nLanguage == 1 ? "-en" : "-zh")) + ".png");
}

// The language a test's window shows: $KAVO_TEST_LANGUAGE (0 Chinese, the
// default, 1 English), so its screenshots can be taken in both.
inline void SelectTestLanguage() {
  const char* language = std::getenv("KAVO_TEST_LANGUAGE");
  g_nLanguage = language ? std::atoi(language) : 0;
  kavo::SelectLanguage(g_nLanguage);
}

// A camera of devsim as the device file holds it: logged in on its control
// port with devsim's account, its video from the test RTSP server's port,
// in the group "Default".
inline DevInfo DevsimCamera(const std::string& simName, const std::string& devName, int controlPort, int videoPort) {
  DevInfo cam = MakeZeroDevInfo();
  kavo::CopyField(cam.DevName, devName);
  kavo::CopyField(cam.DevId, "127.0.0.1-" + simName);
  kavo::CopyField(cam.IPAddr, "127.0.0.1");
  kavo::CopyField(cam.GroupName, "Default");
  kavo::CopyField(cam.LoginName, "admin");
  kavo::CopyField(cam.LoginPsw, "pw");
  cam.DevType = DEV_TYPE_IPC;
  cam.PtzPort = controlPort;
  cam.VideoPort = videoPort;
  return cam;
}

}  // namespace app_test

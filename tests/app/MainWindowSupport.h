#pragma once
// The start and the end of a main window under test, shared by the main
// window, page and automatic-add tests.
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QElapsedTimer>
#include <QWindow>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/CLumoraDlg.h"
#include "app/CallLog.h"
#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "devices/CTreeCtrl.h"
#include "sys/MsgTarget.h"

namespace app_test {

// What a main window reads at its start: a 1280 x 1024 screen, no login
// box, no exit question, manual timers, an empty device list and an empty
// call log, the preview page current.
inline void PrepareMainWindow() {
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

// The skin the program ships, where the window looks for it in the data
// folder of the test, so that screenshots show what an operator sees.
inline void CopyShippedSkin() {
  const std::string exe = GetModuleFilePath();
  std::error_code ec;
  std::filesystem::copy(exe.substr(0, exe.rfind('/') + 1) + "Images", GetAppPath() + "Images",
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing, ec);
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
  CMsgTarget::SetManualTimers(false);
  g_lstDevInfo.clear();
}

}  // namespace app_test

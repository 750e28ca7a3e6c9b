// The library's six entry points. They run on the host's user-interface
// thread and reach the one container through g_pConfigDlg.
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>

#include "haldenconfig/CRecordSettingConfigDlg.h"
#include "haldenconfig/CTessarDlg.h"
#include "haldenconfig/HaldenConfig.h"
#include "haldenconfig/HaldenStrings.h"
#include "sys/AppPaths.h"
#include "sys/SysLog.h"

// Laid out as the original platform's rectangle, and so also as a QRect.
static_assert(sizeof(HaldenRect) == 16 && offsetof(HaldenRect, bottom) == 12, "HaldenRect layout");

namespace halden {
namespace {

std::unique_ptr<CTessarDlg> g_pConfigDlg;

void Trace(const char* name) { std::fprintf(stderr, "%s......\n", name); }

std::string ProgramFolder() {
  std::string path = kavo::ExecutablePath();
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// Enter and Esc inside the container never reach the host's window, where
// they would close a dialog; a push button keeps Enter for itself.
bool IsContainerKeyToKeep(QObject* receiver, QEvent* event) {
  if (!g_pConfigDlg || !g_pConfigDlg->HasWindow() || event->type() != QEvent::KeyPress) return false;
  auto* widget = qobject_cast<QWidget*>(receiver);
  QWidget* window = g_pConfigDlg->Window();
  if (!widget || !(widget == window || window->isAncestorOf(widget))) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key == Qt::Key_Escape) return true;
  return (key == Qt::Key_Return || key == Qt::Key_Enter) && !qobject_cast<QPushButton*>(widget);
}

}  // namespace
}  // namespace halden

using halden::g_pConfigDlg;

extern "C" {

int Halden_LoadLanguage(HaldenLanguage_Code code) {
  halden::Trace("Halden_LoadLanguage");
  kavo::AdoptHostLog();
  halden::SelectLanguage(static_cast<int>(code), halden::ProgramFolder());
  return 1;
}

long Halden_ConfigInitKavo(const char* address, int port, const char* user, const char* password) {
  halden::Trace("Halden_ConfigInitKavo");
  kavo::AdoptHostLog();
  if (!g_pConfigDlg) {
    g_pConfigDlg.reset(new (std::nothrow) halden::CTessarDlg);
    if (!g_pConfigDlg) return -1000;
  } else {
    // The host's pop-up path comes back without a close: the old session
    // must not stay behind the new recorder's window.
    g_pConfigDlg->ResetSession();
  }
  return g_pConfigDlg->LoginDevice(address, port, user, password);
}

int Halden_ShowConfigByKavo(long /*handle*/, QWidget* parent, HaldenRect rect) {
  halden::Trace("Halden_ShowConfigByKavo");
  if (!g_pConfigDlg) return 0;
  if (g_pConfigDlg->HasWindow()) {
    g_pConfigDlg->ShowInRect(parent, rect);
    g_pConfigDlg->SelectFirstPage();
    return 1;
  }
  if (!g_pConfigDlg->Create(parent)) return 0;
  g_pConfigDlg->ShowInRect(parent, rect);
  return 1;
}

int Halden_MoveWindow(int bNarrow) {
  // Only the record-schedule grid follows the host's layout.
  if (g_pConfigDlg)
    if (auto* page = dynamic_cast<halden::CRecordSettingConfigDlg*>(g_pConfigDlg->Page(halden::kPageRecord)))
      page->NarrowWindow(bNarrow);
  return 1;
}

int Halden_CloseDlgByKavo(void) {
  halden::Trace("Halden_CloseDlgByKavo");
  if (!g_pConfigDlg) return 0;
  g_pConfigDlg->DestroyWindow();
  g_pConfigDlg.reset();
  return 1;
}

int DllPreTranslateMessage(QObject* receiver, QEvent* event) {
  if (!receiver || !event) return 0;
  return halden::IsContainerKeyToKeep(receiver, event) ? 1 : 0;
}

}  // extern "C"

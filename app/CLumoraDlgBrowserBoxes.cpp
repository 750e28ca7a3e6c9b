// Message boxes that a configuration web page left open are closed with the
// main window, found by the browser's box titles.
#include <QApplication>
#include <QWidget>

#include "app/CLumoraDlg.h"

void CLumoraDlg::CloseBrowserMessageBoxes() {
  static const char* const kTitles[] = {"来自网页的消息", "Windows Internet Explorer", "Microsoft Internet Explorer",
                                        "Message from webpage"};
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    for (const char* title : kTitles)
      if (w->windowTitle() == QString::fromUtf8(title)) {
        w->activateWindow();
        w->close();
        break;
      }
  }
}

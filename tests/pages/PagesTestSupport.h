#pragma once
// A main window on the offscreen platform with its panels, for the page,
// frame and screen tests.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/CLumoraDlg.h"
#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "live/CVideoWnd.h"
#include "sys/MsgTarget.h"
#include "sys/TextCodec.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/support/CallLog.h"
#include "tests/support/TestSupport.h"
#include "ui/CResMsgDlg.h"

namespace pages_test {

inline int& Right(int k) {
  int* rights[] = {&g_nRightSurPTZ,      &g_nRightRecord, &g_nRightAlarm,
                   &g_nRightUserManager, &g_nRightTVWall, &g_nRightTVWall};
  return *rights[k - 1];
}

inline void GrantAll() {
  for (int* r : {&g_nRightSurPTZ, &g_nRightAlarm, &g_nRightRecord, &g_nRightPTZ, &g_nRightUserManager,
                 &g_nRightHighLeve, &g_nRightTVWall})
    *r = 1;
}

inline size_t Count(const std::string& call) {
  auto calls = placeholder::Calls();
  return std::count(calls.begin(), calls.end(), call);
}

// A video window that shows a device (its copy of the record), as a watch
// that opened leaves it.
inline void ShowDevice(CVideoWnd* wnd, const char* name, const char* id) {
  wnd->m_bWatching = 1;
  kavo::CopyField(wnd->m_DevInfo.DevName, name);
  kavo::CopyField(wnd->m_DevInfo.DevId, id);
}

// A widget two levels below a video window, where a player sits.
inline QWidget* Surface(CVideoWnd* wnd) {
  QWidget* surface = wnd->RenderArea()->findChild<QWidget*>("TestSurface");
  if (!surface) {
    surface = new QWidget(wnd->RenderArea());
    surface->setObjectName("TestSurface");
  }
  return surface;
}

inline DevInfo MakeDev(const char* name, const char* id, int channel = 0) {
  DevInfo d = MakeZeroDevInfo();
  kavo::CopyField(d.DevName, name);
  kavo::CopyField(d.DevId, id);
  d.CurNVRChannel = channel;
  return d;
}

class MainWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::PrepareMainWindow();
    g_nLanguage = 0;
    g_nMonitorMode = 1;
    g_nCurPage = 0;
    g_nCfgPage = -1;
    g_strDispInfo.clear();
    g_strVersion.clear();
    GrantAll();
    BeforeWindow();
    dlg = std::make_unique<CLumoraDlg>();
    dlg->OnInitDialog();
    placeholder::ClearCalls();
  }
  void TearDown() override {
    app_test::CloseMainWindow(dlg);
    g_nCurPage = 0;
    g_nCfgPage = -1;
  }
  // Settings a test wants in force while the window is made.
  virtual void BeforeWindow() {}
  QString Message() const { return dlg->m_pResMsgDlg->isVisible() ? dlg->m_pResMsgDlg->Text() : QString(); }
  void HideMessage() { dlg->m_pResMsgDlg->hide(); }

  // Saves a picture of the window (or of any top-level window) for looking at.
  static void Shot(QWidget* w, const std::string& name) {
    QImage image = w->grab().toImage();
    EXPECT_FALSE(image.isNull());
    OutlinePanels(w, image);
    if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR")) image.save(QString(dir) + "/" + name.c_str() + ".png");
  }

  // The placeholder panels draw nothing: outline each visible one with its
  // name so a picture shows what stands where.
  static void OutlinePanels(QWidget* w, QImage& image) {
    QPainter painter(&image);
    painter.setPen(QColor(255, 200, 0));
    for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      const QString name = child->objectName();
      if (!child->isVisible() || !name.startsWith('C') || name.startsWith("CPageDlg") || name == "CMarquee") continue;
      painter.drawRect(child->geometry().adjusted(0, 0, -1, -1));
      painter.drawText(child->geometry().adjusted(4, 4, -4, -4), Qt::AlignLeft | Qt::AlignTop, name);
    }
  }

  std::unique_ptr<CLumoraDlg> dlg;
};

}  // namespace pages_test

// The configuration page of the real main window, driven as an operator
// drives it: its tab, the disk status button and a relay server clicked in
// its device tree.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/CLumoraDlg.h"
#include "app/CPageDlg.h"
#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "devices/CDeviceListDlg.h"
#include "devices/CHDDStatusDlg.h"
#include "devices/CSettingDevInfoDlg.h"
#include "devices/CTreeCtrl.h"
#include "devices/DevPageModel.h"
#include "settings/CCfgManagerDlg.h"
#include "sys/DlgItems.h"
#include "tests/app/MainWindowSupport.h"
#include "ui/CReportCtrl.h"
#include "ui/CXImageButton.h"

namespace {

// The size in GiB with one decimal, truncated, as the disk list writes it.
QString GiB(uint64_t bytes) {
  char text[32];
  FormatDiskSize(bytes, text);
  return QString::fromLatin1(text);
}

class ConfigPage : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::PrepareMainWindow();
    g_nRightUserManager = 1;
    DevGroupInfo group{};  // the group every device list has
    std::snprintf(group.GroupName, sizeof group.GroupName, "%s", "Default");
    g_lstDevGroupInfo.push_back(group);
    dlg = std::make_unique<CLumoraDlg>();
    dlg->OnInitDialog();
    dlg->show();
  }
  void TearDown() override {
    app_test::CloseMainWindow(dlg);
    g_lstVssNode.clear();
    g_lstDevGroupInfo.clear();
  }
  CCfgManagerDlg* OpenConfigPage() {
    QTest::mouseClick(dlg->m_pPageDlg->Tab(4), Qt::LeftButton);
    EXPECT_EQ(g_nCurPage, 3) << "the configuration page is shown";
    return dlg->m_pCfgManagerDlg;
  }
  std::unique_ptr<CLumoraDlg> dlg;
};

// The disk status button opens the list of the computer's disks, modally;
// the disk of the data folder is listed with its free and total space.
TEST_F(ConfigPage, TheDiskStatusButtonListsTheDisks) {
  CCfgManagerDlg* cfg = OpenConfigPage();
  auto* button = qobject_cast<QAbstractButton*>(kavo::GetDlgItem(cfg, CCfgManagerDlg::IDC_BTN_HDD_STATUS));
  ASSERT_NE(button, nullptr) << "the page has its disk status button";
  ASSERT_TRUE(button->isVisible());
  struct statvfs data {};
  ASSERT_EQ(statvfs(GetAppPath().c_str(), &data), 0);
  const QString dataTotal = GiB(static_cast<uint64_t>(data.f_blocks) * data.f_frsize);
  bool seen = false, listed = false;
  QString shown;
  QTimer::singleShot(0, [&] {
    auto* box = dynamic_cast<CHDDStatusDlg*>(QApplication::activeModalWidget());
    if (!box) return;
    seen = true;
    CReportCtrl* list = box->List();
    for (int row = 0; row < list->GetItemCount(); ++row) {
      shown += list->GetItemText(row, 0) + " " + list->GetItemText(row, 2) + "; ";
      listed = listed || list->GetItemText(row, 2) == dataTotal;
    }
    app_test::SaveScreenshot(box, "disk-status");
    QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton);
  });
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(seen) << "the disk status box was shown modally";
  EXPECT_TRUE(listed) << "a disk of " << dataTotal.toStdString()
                      << " GB holds the data folder: " << shown.toStdString();
}

// A relay server clicked in the page's tree shows its address and login on
// the device page, where it can only be deleted.
TEST_F(ConfigPage, ARelayServerClickedInTheTreeShowsOnTheDevicePage) {
  _VSS_NODE_INFO server{};
  std::snprintf(server.DevName, sizeof server.DevName, "%s", "Relay North");
  std::snprintf(server.IPAddr, sizeof server.IPAddr, "%s", "127.0.0.9");
  std::snprintf(server.LoginName, sizeof server.LoginName, "%s", "watch");
  server.nPort = 9100;
  g_lstVssNode.push_back(server);
  CCfgManagerDlg* cfg = OpenConfigPage();
  dlg->RefreshDevTree();
  CTreeCtrl* tree = cfg->m_pDevListDlg->Tree();
  HTREEITEM item = app_test::FindTreeItem(tree, "Relay North");
  ASSERT_TRUE(item) << "the page's tree lists the server under VSS";
  tree->scrollToItem(item);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
  auto* ip = qobject_cast<QLineEdit*>(cfg->m_pSettingDevInfoDlg->Ctrl(IDC_EDIT_DEV_IP));
  auto* port = qobject_cast<QLineEdit*>(cfg->m_pSettingDevInfoDlg->Ctrl(IDC_EDIT_VIDEO_PORT));
  auto* login = qobject_cast<QLineEdit*>(cfg->m_pSettingDevInfoDlg->Ctrl(IDC_EDIT_LOGIN));
  ASSERT_TRUE(ip && port && login);
  EXPECT_EQ(ip->text(), "127.0.0.9");
  EXPECT_EQ(port->text(), "9100");
  EXPECT_EQ(login->text(), "watch");
  EXPECT_FALSE(ip->isEnabled()) << "a server can only be deleted";
  app_test::SaveScreenshot(dlg.get(), "config-relay-server");
}

}  // namespace

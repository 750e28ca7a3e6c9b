#pragma once
// The settings page under test: a real page on the offscreen platform with
// the devices host recorded, message boxes answered and collected, manual
// timers, and helpers that type into its fields and press its buttons.
#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/CSettingDevInfoDlg.h"
#include "sdk/cloud/CloudSettings.h"
#include "sdk/findra/IFindraCtrl.h"
#include "sdk/mirtel/MirtelCtrl.h"
#include "sys/DialogService.h"
#include "tests/devices/DevicesTestSupport.h"
#include "tools/devsim/DevSim.h"

namespace devsettings_test {

// The devices host of the tests, with the calls the settings page adds.
class PageHost : public devices_test::RecordingHost {
 public:
  std::map<int, DevInfo> wnds;  // what the video windows show
  int32_t relkVerdict = -1;     // the relay login's verdict when refused (RelkLoginVerdict)
  bool realCloud = false;       // device information from the real client (cloudsim)

  void SelectDevByName(const char* name) override { Add("SelectDevByName", {name}); }
  DevInfo* WndDevInfo(int wnd) override;
  int ReopenWatch(int wnd, DevInfo* dev) override;
  void SelectDefaultScheme() override { Add("SelectDefaultScheme", {}); }
  void MaintModifyDevName(const DevInfo& dev) override { Add("MaintModifyDevName", {dev.DevName}); }
  int TVWallRemoveDecoder(const DevInfo& dev, int remove) override;
  void ShowPreviewPage() override { Add("ShowPreviewPage", {}); }
  intptr_t RelkLogin(const char* ip, int port, const char* user, const char* digest, int32_t* verdict) override;
  int RelkInviteDeviceList(intptr_t login) override;
  void RelkLoginOut(intptr_t login) override { Add("RelkLoginOut", {std::to_string(login)}); }
  int CloudPostPhonePv() override {
    Add("CloudPostPhonePv", {});
    return 0;
  }
  int CloudGetDevInfo(const char* host, int port, const char* devId, const char* user, const char* password,
                      char* reply, unsigned* size) override;
};

// Points the cloud client at a platform on loopback (with a short time-out);
// returns the settings to put back.
CloudSettings UseCloudAt(int port);

// Runs `act` on the next modal dialog once it is shown (polled from the event loop).
void OnNextModal(std::function<void(QWidget*)> act);

class PageTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A page with this LAN search (a fake when null).
  void MakePage(std::unique_ptr<IFindraCtrl> search = nullptr);

  void Type(int id, const QString& text);
  void Choose(int combo, int index);
  void Check(int id, bool on);
  void Click(int id);
  QString Text(int id) const;
  bool Enabled(int id) const;
  // Texts of the message boxes shown so far (page box and standard boxes).
  std::vector<QString> boxes;
  // How the next standard question is answered.
  kavo::MsgBoxAnswer answer = kavo::MsgBoxAnswer::Ok;
  bool Asked(int stringId) const;
  // Saves the page as PNG under $KAVO_SCREENSHOT_DIR when that is set.
  void Screenshot(const std::string& name);

  PageHost host;
  std::unique_ptr<CSettingDevInfoDlg> page;
};

// A page whose devices are simulated by devsim, logged in by the real device
// control on loopback.
class DevSimPageTest : public PageTest {
 protected:
  // Starts devsim with `config` and the device control; the page is the caller's.
  void StartDevices(const std::string& config);
  void TearDown() override;
  // The LAN search of that devsim, searching every 100 ms.
  std::unique_ptr<IFindraCtrl> MakeSearch();

  std::unique_ptr<CDevSim> sim;
  std::unique_ptr<CMirtelCtrl> mirtel;
};

}  // namespace devsettings_test

// The PTZ protocol tab: PtzProtocol.xml round-trips, the saved choice loads
// the plug-in from the program folder a second after start and the panel's
// advanced list grows to 58; unticking unloads it; "Saved!"
// only follows a write that happened.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/AppUtils.h"
#include "ptz/CPTZDlg.h"
#include "ptz/CSettingPtzProtocol.h"
#include "ptz/IPtzHost.h"
#include "ptz/PtzPlugin.h"
#include "ptz/PtzProtocolFile.h"
#include "sys/DialogService.h"
#include "sys/MsgTarget.h"
#include "sys/StringTable.h"
#include "tests/ptz/PtzHostBase.h"

using namespace ptz;

namespace {

struct PanelHost : kavo::test::PtzHostBase {
  CPTZDlg* panel = nullptr;
  CPTZDlg* Panel() override { return panel; }
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PtzProtocolPage : public ::testing::Test {
 protected:
  void SetUp() override {
    CMsgTarget::SetManualTimers(true);
    std::filesystem::create_directories(GetAppPath() + "Config");
    std::filesystem::remove(PtzProtocolPath());
    host.panel = new CPTZDlg(nullptr);
    SetPtzHost(&host);
    kavo::SetMsgBoxHandler([this](const kavo::MsgBoxRequest& r) {
      boxes.push_back(r.text);
      return kavo::MsgBoxAnswer::Ok;
    });
  }
  void TearDown() override {
    kavo::SetMsgBoxHandler(nullptr);
    UnloadPlugin();
    SetPtzHost(nullptr);
    delete host.panel;
    CMsgTarget::SetManualTimers(false);
  }
  PanelHost host;
  std::vector<QString> boxes;
};

}  // namespace

TEST_F(PtzProtocolPage, FileRoundTripsAndItsAbsentOrPartialFormsLoadNothing) {
  const std::string path = PtzProtocolPath();
  EXPECT_EQ(ReadPtzProtocol(path), -1);  // missing: the default is written
  EXPECT_NE(ReadFile(path).find("<PtzProtocol"), std::string::npos);
  ASSERT_TRUE(WritePtzProtocol(path, 0));
  EXPECT_EQ(ReadPtzProtocol(path), 0);
  EXPECT_NE(ReadFile(path).find("SelIndex=\"0\""), std::string::npos);
  ASSERT_TRUE(WritePtzProtocol(path, -1));
  EXPECT_EQ(ReadPtzProtocol(path), -1);
  const char* forms[] = {
      "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<PtzProtocol>\n</PtzProtocol>",
      "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<PtzProtocol><PtzProtocol Other=\"1\"/></PtzProtocol>",
  };
  for (const char* text : forms) {
    std::ofstream(path, std::ios::binary) << text;
    EXPECT_EQ(ReadPtzProtocol(path), -1) << text;
  }
  // The older default: the text padded with NULs to 2048 bytes.
  std::string padded =
      "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<PtzProtocol><PtzProtocol SelIndex=\"0\"/></PtzProtocol>";
  padded.resize(2048, '\0');
  std::ofstream(path, std::ios::binary) << padded;
  EXPECT_EQ(ReadPtzProtocol(path), 0);
}

TEST_F(PtzProtocolPage, SavedChoiceLoadsASecondAfterStartAndUntickingUnloads) {
  ASSERT_TRUE(WritePtzProtocol(PtzProtocolPath(), 0));
  CSettingPtzProtocol page(nullptr);
  EXPECT_TRUE(page.m_chkCustom->isChecked());
  EXPECT_EQ(page.TimerPeriod(CSettingPtzProtocol::kLoadTimer), 1000u);
  EXPECT_FALSE(PluginLoaded());
  page.FireTimer(CSettingPtzProtocol::kLoadTimer);
  EXPECT_FALSE(page.IsTimerActive(CSettingPtzProtocol::kLoadTimer));
  EXPECT_TRUE(PluginLoaded());
  EXPECT_EQ(host.panel->m_cmbAdvance->count(), kAdvanceWithPlugin);
  page.m_chkCustom->click();  // untick
  EXPECT_FALSE(PluginLoaded());
  EXPECT_EQ(host.panel->m_cmbAdvance->count(), kAdvanceBuiltIn);
  EXPECT_EQ(ReadPtzProtocol(PtzProtocolPath()), 0);  // the file is unchanged
  page.OnBnClickedCancel();
  EXPECT_EQ(ReadPtzProtocol(PtzProtocolPath()), -1);
}

TEST_F(PtzProtocolPage, SaveSaysSuccessOnlyAfterAWrite) {
  CSettingPtzProtocol page(nullptr);
  page.m_chkCustom->click();
  page.m_cmbProtocol->setCurrentIndex(0);
  page.OnBnClickedBtnSave();
  EXPECT_TRUE(PluginLoaded());
  EXPECT_EQ(ReadPtzProtocol(PtzProtocolPath()), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], LoadString(261));
  // The Config folder cannot be written: the save reports its failure.
  std::filesystem::remove(PtzProtocolPath());
  std::filesystem::remove_all(GetAppPath() + "Config");
  std::ofstream(GetAppPath() + "Config") << "a file where the folder should be";
  page.OnBnClickedBtnSave();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1], LoadString(261));
  std::filesystem::remove(GetAppPath() + "Config");
  // The stored choice is loaded at the next start, from the program's folder
  // whatever lies under the plug-in's name in the data folder.
  std::ofstream(GetAppPath() + kPluginFile) << "not a library";
  std::filesystem::create_directories(GetAppPath() + "Config");
  UnloadPlugin();
  ASSERT_TRUE(WritePtzProtocol(PtzProtocolPath(), 0));
  CSettingPtzProtocol again(nullptr);
  again.FireTimer(CSettingPtzProtocol::kLoadTimer);
  EXPECT_TRUE(PluginLoaded());
  std::filesystem::remove(GetAppPath() + kPluginFile);
  EXPECT_EQ(boxes.size(), 2u);
}

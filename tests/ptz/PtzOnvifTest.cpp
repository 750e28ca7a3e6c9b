// The PTZ panel with an ONVIF camera (the project's ONVIF simulator on
// loopback): the arrows, diagonals, zoom and auto pan move and stop it
// through ONVIF PTZ at the panel's speeds, iris and focus keep the text
// route, and the preset page sets, calls and removes presets by name.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

#include <cstring>

#include "core/DeviceBlocks.h"
#include "core/Records.h"
#include "ptz/CPTZDlg.h"
#include "ptz/CPTZSubPages.h"
#include "ptz/IPtzHost.h"
#include "ptz/PtzCommands.h"
#include "sdk/vistel/Vistel.h"
#include "tests/ptz/PtzHostBase.h"
#include "tools/onvifsim/OnvifSim.h"
#include "ui/CGdipButton.h"

using namespace ptz;

namespace {

struct OnvifHost : kavo::test::PtzHostBase {
  DevInfo dev = MakeZeroDevInfo();
  std::vector<std::string> sent;
  DevInfo* GetSelWndDev() override { return &dev; }
  void SendPtzCmd(const char* text) override { sent.emplace_back(text); }
};

int Index(int id) {
  for (int i = 0; i < kMotionButtonCount; ++i)
    if (kMotionButtons[i].id == id) return i;
  return -1;
}

class PtzOnvif : public ::testing::Test {
 protected:
  void SetUp() override {
    COnvifSim::Options o;
    o.host = "127.0.0.1";
    o.users = {{"admin", "s3cret"}};
    sim = std::make_unique<COnvifSim>(o);
    ASSERT_TRUE(sim->Start());
    OnvifDevInfoBlock b{};
    ASSERT_EQ(OVF_GetDevInfo(sim->DeviceUrl().c_str(), "admin", "s3cret", &b), 0);
    std::memcpy(host.dev.OnvifDevInfo, &b, sizeof b);
    host.dev.OnvifDev = 1;
    std::strcpy(host.dev.LoginName, "admin");
    std::strcpy(host.dev.LoginPsw, "s3cret");
    std::strcpy(host.dev.DevId, "onvif1");
    SetPtzHost(&host);
    panel = new CPTZDlg(nullptr);
    panel->show();
  }
  void TearDown() override {
    delete panel;
    SetPtzHost(nullptr);
    sim.reset();
  }
  void Press(int id) { QTest::mousePress(panel->m_btnMotion[Index(id)], Qt::LeftButton, {}, QPoint(3, 3)); }
  void Release(int id) { QTest::mouseRelease(panel->m_btnMotion[Index(id)], Qt::LeftButton, {}, QPoint(3, 3)); }
  // The calls go to the camera off the panel: what it saw, once it has.
  COnvifSim::Move MoveOnceSeen(bool panTilt) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return sim->LastMove().panTilt == panTilt; }, 5000));
    return sim->LastMove();
  }

  std::unique_ptr<COnvifSim> sim;
  OnvifHost host;
  CPTZDlg* panel = nullptr;
};

}  // namespace

TEST_F(PtzOnvif, MovesAndStopsAtThePanelSpeeds) {
  panel->m_cmbPanSpeed->setCurrentIndex(9);
  panel->m_cmbTiltSpeed->setCurrentIndex(0);
  struct {
    int id;
    float x, y;
  } rows[] = {
      {1034, 0, 0.1f},     {1037, 0, -0.1f},   {1035, -1.0f, 0},     {1036, 1.0f, 0},
      {1060, -1.0f, 0.1f}, {1061, 1.0f, 0.1f}, {1062, -1.0f, -0.1f}, {1063, 1.0f, -0.1f},
  };
  for (auto& r : rows) {
    Press(r.id);
    COnvifSim::Move m = MoveOnceSeen(true);
    EXPECT_TRUE(m.panTilt) << r.id;
    EXPECT_FLOAT_EQ(m.x, r.x) << r.id;
    EXPECT_FLOAT_EQ(m.y, r.y) << r.id;
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(215, 125));  // off the button
    EXPECT_FALSE(MoveOnceSeen(false).panTilt) << r.id;
  }
  // Zoom takes the pan speed only.
  Press(1041);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sim->LastMove().hasZoom; }, 5000));
  EXPECT_FLOAT_EQ(sim->LastMove().zoom, 1.0f);
  Release(1041);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !(sim->LastMove().hasZoom && sim->LastMove().zoom != 0); }, 5000));
  // Auto pan: a continuous pan to the left, then a stop on the second press.
  Press(1424);
  Release(1424);
  EXPECT_TRUE(MoveOnceSeen(true).panTilt);
  EXPECT_FLOAT_EQ(sim->LastMove().x, -1.0f);
  Press(1424);
  Release(1424);
  EXPECT_FALSE(MoveOnceSeen(false).panTilt);
  // Iris and focus have no ONVIF call: they keep the device-control text.
  EXPECT_TRUE(host.sent.empty());
  Press(1040);
  Release(1040);
  ASSERT_EQ(host.sent.size(), 2u);
  EXPECT_EQ(host.sent[0], CmdText("FocusFarAutoOff", kSepLens));
  EXPECT_EQ(host.sent[1], CmdText("stop", kSepLens));
}

TEST_F(PtzOnvif, PresetPageSetsCallsAndRemovesByName) {
  const size_t before = sim->Presets().size();
  panel->RefreshOnvifPresets(host.dev, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->m_lstPreset.size() == before; }, 5000));
  panel->m_pPresetDlg->OnBnClickedBtnAdd();
  // The list is asked for after the change reached the camera.
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->m_lstPreset.size() == before + 1; }, 5000));
  ASSERT_EQ(sim->Presets().size(), before + 1);
  EXPECT_EQ(panel->m_pPresetDlg->List()->rowCount(), static_cast<int>(before + 1));
  const int row = static_cast<int>(before);
  panel->m_pPresetDlg->List()->setCurrentCell(row, 0);
  panel->m_pPresetDlg->OnBnClickedBtnCall();
  EXPECT_TRUE(QTest::qWaitFor([&] { return sim->LastGotoToken() == sim->Presets().at(before).token; }, 5000));
  panel->m_pPresetDlg->OnBnClickedBtnRemove();
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->m_lstPreset.size() == before; }, 5000));
  EXPECT_EQ(sim->Presets().size(), before);
  EXPECT_TRUE(host.sent.empty());
}

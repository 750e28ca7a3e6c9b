// The PTZ panel offscreen: real mouse presses and releases on its buttons
// reach the host as exact texts; a release off the button still stops; the
// reply fills combos and pages; the plug-in is loaded from the program
// folder and its bounds hold.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>

#include <filesystem>

#include "core/AppUtils.h"
#include "core/Records.h"
#include "ptz/CPTZDlg.h"
#include "ptz/CPTZSubPages.h"
#include "ptz/IPtzHost.h"
#include "ptz/PtzCommands.h"
#include "ptz/PtzPlugin.h"
#include "sys/DialogService.h"
#include "sys/StringTable.h"
#include "tests/ptz/PtzHostBase.h"
#include "ui/CGdipButton.h"

using namespace ptz;

namespace {

struct RecordingHost : kavo::test::PtzHostBase {
  DevInfo dev = MakeZeroDevInfo();
  bool hasDev = true;
  bool platform = false;
  std::vector<std::string> sent;
  std::vector<int> codes, advances;
  DevInfo* GetSelWndDev() override { return hasDev ? &dev : nullptr; }
  bool SelWndShowsPlatform() override { return platform; }
  int GetSelWndPtzAddr() override { return 7; }
  void SendPtzCmd(const char* text) override { sent.emplace_back(text); }
  void SetPtzDirection(int code, int, int) override { codes.push_back(code); }
  void SetPtzAdvance(int code) override { advances.push_back(code); }
  std::vector<std::string> presetCalls;  // "channel/operation/text"
  int SelWndPlatformChannel() override { return 3; }
  void SetPtzPreset(int channel, int operation, const std::string& text) override {
    presetCalls.push_back(std::to_string(channel) + "/" + std::to_string(operation) + "/" + text);
  }
};

class PtzPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    std::snprintf(host.dev.DevId, sizeof host.dev.DevId, "cam1");
    SetPtzHost(&host);
    panel = new CPTZDlg(nullptr);
    panel->show();
  }
  void TearDown() override {
    delete panel;
    UnloadPlugin();
    SetPtzHost(nullptr);
  }
  int Index(int id) {
    for (int i = 0; i < kMotionButtonCount; ++i)
      if (kMotionButtons[i].id == id) return i;
    return -1;
  }
  RecordingHost host;
  CPTZDlg* panel = nullptr;
};

std::string SepRun(int t, int b) { return std::string(t, '\t') + std::string(b, ' '); }

}  // namespace

TEST_F(PtzPanel, PressAndReleaseSendTheTextsAndAReleaseElsewhereStops) {
  panel->m_cmbPanSpeed->setCurrentIndex(9);
  panel->m_cmbTiltSpeed->setCurrentIndex(0);
  CGdipButton* up = panel->m_btnMotion[Index(1034)];
  QTest::mousePress(up, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_EQ(host.sent.size(), 1u);
  EXPECT_EQ(host.sent[0], MoveText("up", 10, 1, kSepCardinal));
  EXPECT_TRUE(panel->Moving());
  // The release lands on the panel's backdrop, off every button.
  QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(210, 130));
  ASSERT_EQ(host.sent.size(), 2u);
  EXPECT_EQ(host.sent[1], "<xml>" + SepRun(8, 2) + "<cmd>stop</cmd>" + SepRun(8, 2) + "</xml>");
  EXPECT_FALSE(panel->Moving());
  // A press off every button sends nothing.
  EXPECT_EQ(panel->OnMousePTZ(TRUE, panel->mapToGlobal(QPoint(210, 130)).x(), panel->mapToGlobal(QPoint(210, 130)).y()),
            -1);
  EXPECT_EQ(host.sent.size(), 2u);
  EXPECT_TRUE(host.codes.empty());  // no platform video
}

TEST_F(PtzPanel, AutoTogglesAndPlatformGetsCodes) {
  host.platform = true;
  CGdipButton* a = panel->m_btnMotion[Index(1424)];
  QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(10, 10));
  ASSERT_EQ(host.sent.size(), 2u);
  EXPECT_EQ(host.sent[0], MoveText("auto", 5, 5, kSepDiagonal));
  EXPECT_EQ(host.sent[1], MoveText("stop", 5, 5, kSepDiagonal));
  EXPECT_EQ(host.codes, (std::vector<int>{16, 9}));
  // A window with nothing in it gets nothing.
  host.hasDev = false;
  host.platform = false;
  QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(host.sent.size(), 2u);
}

TEST_F(PtzPanel, StopMoveAndFocusLoss) {
  panel->StopPTZMove();  // not moving: nothing
  EXPECT_TRUE(host.sent.empty());
  QTest::mousePress(panel->m_btnMotion[Index(1041)], Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(host.sent.back(), CmdText("zoomtele", kSepLens));
  panel->StopPTZMove();
  EXPECT_EQ(host.sent.back(), CmdText("stop", kSepStopMove));
  EXPECT_EQ(host.codes.back(), 9);
  QTest::mousePress(panel->m_btnMotion[Index(1063)], Qt::LeftButton, {}, QPoint(5, 5));
  panel->hide();  // the panel goes away while the camera moves
  EXPECT_EQ(host.sent.back(), CmdText("stop", kSepDiagonalStop));
  EXPECT_FALSE(panel->Moving());
}

TEST_F(PtzPanel, ReplyFillsCombosAndPages) {
  panel->OnPtzResponse("2^1^2#08:00-09:00^", nullptr);
  EXPECT_EQ(panel->m_cmbCall->count(), 1);
  EXPECT_EQ(panel->m_cmbAll->count(), 2);
  EXPECT_EQ(panel->m_cmbAll->itemText(1), "2#08:00-09:00");
  EXPECT_EQ(panel->m_pPresetDlg->List()->rowCount(), 2);
  EXPECT_EQ(panel->m_pHomingDlg->List()->rowCount(), 1);
  panel->OnPtzResponse("garbage", nullptr);
  EXPECT_EQ(panel->m_pPresetDlg->List()->rowCount(), 2);
  panel->ClearPresetList();
  EXPECT_EQ(panel->m_cmbCall->count(), 0);
  EXPECT_EQ(panel->m_pPresetDlg->List()->rowCount(), 2);
}

TEST_F(PtzPanel, CallRowChecksTheNumber) {
  std::vector<QString> boxes;
  kavo::SetMsgBoxHandler([&](const kavo::MsgBoxRequest& r) {
    boxes.push_back(r.text);
    return kavo::MsgBoxAnswer::Ok;
  });
  for (const char* typed : {"0", "256", "99999999999"}) {
    panel->m_cmbCall->setEditText(typed);
    panel->OnBnClickedBtnCallPreset();
  }
  EXPECT_EQ(boxes.size(), 3u);
  EXPECT_TRUE(host.sent.empty());
  panel->m_cmbCall->setEditText("12");
  panel->OnBnClickedBtnCallPreset();
  ASSERT_EQ(host.sent.size(), 1u);
  EXPECT_EQ(host.sent[0], PresetText("callpreset", "12", kSepCallRow));
  panel->m_cmbCall->setEditText("abc");  // no text is made, and none is sent
  panel->OnBnClickedBtnCallPreset();
  EXPECT_EQ(host.sent.size(), 1u);
  kavo::SetMsgBoxHandler(nullptr);
}

TEST_F(PtzPanel, PlatformVideoGetsPresetCallsThroughTheRelay) {
  host.hasDev = false;
  host.platform = true;
  panel->m_cmbCall->setEditText("0");  // not checked on this route
  panel->OnBnClickedBtnCallPreset();
  panel->OnPtzResponse("2^1^2^", nullptr);
  panel->m_pPresetDlg->List()->setCurrentCell(1, 0);
  panel->m_pPresetDlg->OnBnClickedBtnCall();
  panel->m_pPresetDlg->OnBnClickedBtnAdd();
  panel->m_pPatrolDlg->OnBnClickedBtnStop();
  EXPECT_EQ(host.presetCalls, (std::vector<std::string>{"3/3/0", "0/2/" + PresetText("callpreset", "2", kSepPresetPage),
                                                        "0/1/" + SetPresetText("setpreset", 3, kSepSet),
                                                        "0/1/<xml><cmd>OrbitStop</cmd></xml>"}));
  EXPECT_TRUE(host.sent.empty());
}

TEST_F(PtzPanel, PluginFromTheProgramFolder) {
  const std::string dir = GetAppPath();
  std::filesystem::copy_file(TAMRIK_PATH, dir + kPluginFile, std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(LoadPlugin(dir));
  panel->FillAdvanceCombo(true);
  EXPECT_EQ(panel->m_cmbAdvance->count(), kAdvanceWithPlugin);
  EXPECT_EQ(panel->m_cmbAdvance->itemText(40), LoadString(1021) + "1" + LoadString(1022));
  QTest::mousePress(panel->m_btnMotion[Index(1041)], Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(panel->m_btnMotion[Index(1041)], Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_EQ(host.sent.size(), 2u);
  EXPECT_EQ(host.sent[0], "TAMRIK:7:Zoom-:5:5");
  EXPECT_EQ(host.sent[1], "TAMRIK:7:stop:5:5");
  panel->m_cmbAdvance->setCurrentIndex(41);
  panel->OnBnClickedBtnAdvancePtz();
  EXPECT_EQ(host.sent.back(), "TAMRIK:7:Close1:0:0");
  EXPECT_EQ(host.advances.back(), 42);
  // A text that fills the buffer is refused.
  EXPECT_EQ(CallPlugin(Plugin().PTZ_GetPtzProtocolData, 1, "overflow", 0, 0), "");
  UnloadPlugin();
  panel->OnBnClickedBtnAdvancePtz();  // entry still listed, plug-in gone: nothing sent
  EXPECT_EQ(host.sent.back(), "TAMRIK:7:Close1:0:0");
  panel->FillAdvanceCombo(false);
  EXPECT_EQ(panel->m_cmbAdvance->count(), kAdvanceBuiltIn);
  // Never from a relative folder (the library search path).
  EXPECT_FALSE(LoadPlugin(""));
  EXPECT_FALSE(PluginLoaded());
}

// The panel with the shipped skin, for a local device with presets and for
// a platform (cloud) video; KAVO_SCREENSHOT_DIR keeps the pictures.
TEST_F(PtzPanel, ScreenshotsWithTheShippedSkin) {
  delete panel;
  panel = new CPTZDlg(nullptr);  // faces are loaded from the program folder's skin
  panel->show();
  panel->OnPtzResponse("4^1^2^3#08:00-09:00^s1#09:00-10:00^", nullptr);
  struct {
    const char* name;
    bool platform;
  } modes[] = {{"ptz-panel-local", false}, {"ptz-panel-cloud", true}};
  for (auto& m : modes) {
    host.hasDev = !m.platform;
    host.platform = m.platform;
    QApplication::processEvents();
    const QImage image = panel->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(225, 470));
    // The backdrop is the skin's picture, not the plain fallback colour.
    EXPECT_NE(image.pixelColor(2, 2), QColor(0x2b, 0x33, 0x3d));
    if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR")) image.save(QString(dir) + "/" + m.name + ".png");
  }
}

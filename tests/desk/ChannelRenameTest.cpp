// An NVR channel renamed from the device list of the configuration page,
// with the mouse and the keyboard: the rename box opens with the channel's
// name, and the box that refuses a name another channel has shows the
// program's title whole.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kavo::desk;
using namespace std::chrono_literals;

// Longer than the refusal's text, so that the box's width is the title's.
const std::string kTitle = "Kavo Monitoring Station - Control Room North Wing, Desk Three";

std::string Dev(const std::string& name, int channel) {
  auto field = [](const std::string& n, const std::string& v) { return "<" + n + ">" + v + "</" + n + ">"; };
  // Port 1 of loopback refuses at once: the recorder stays offline.
  return "<Dev>" + field("DevType", "4") + field("DevId", "NVR-DESK") + field("DevName", name) +
         field("GroupName", "Default") + field("IPAddr", "127.0.0.1") + field("LoginName", "admin") +
         field("LoginPsw", "pw") + field("PtzPort", "1") + field("NVRChannels", "2") +
         field("CurNVRChannel", std::to_string(channel)) + field("Online", "0") + "</Dev>";
}

class ChannelRenameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(desk.Ready(&why)) << why;
    kavo.WriteConfig("DevInfo.xml", "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<DevInfo><DevList>" +
                                        Dev("Recorder", 0) + Dev("Channel-1", 1) + Dev("Channel-2", 2) +
                                        "</DevList><GroupList><Group><GroupName nType=\"1\">Default</GroupName>"
                                        "</Group></GroupList></DevInfo>\n");
    // A strategy records both channels (it waits for the recorder).
    kavo.WriteConfig("RecInfo.xml", AllDayStrategyFor({{"Channel-1", "NVR-DESK"}, {"Channel-2", "NVR-DESK"}},
                                                      kavo.Home().substr(0, kavo.Home().size() - 1)));
    kavo.SetTitle(kTitle);
    ASSERT_TRUE(kavo.Start());
    ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  }
  void TearDown() override {
    if (!HasFailure()) return;
    desk.ReportScreen(KavoOnDesk::App(), "/tmp/desk-channel-rename.png");
  }
  // Opens the channel's context menu in the tree and picks the rename.
  bool OpenRenameBox(const std::string& channel) {
    const auto item = desk.WaitForControl(KavoOnDesk::App(), channel, "", 10);
    if (!item) return false;
    for (const Control& entry : desk.MenuAfter(KavoOnDesk::App(), [&] { desk.Click(*item, 3); }))
      if (entry.name == "修改别名") {
        desk.Click(entry);
        return static_cast<bool>(desk.WaitForControl(KavoOnDesk::App(), "名称", "", 10));
      }
    return false;
  }

  Desk desk;
  KavoOnDesk kavo{desk};
};

TEST_F(ChannelRenameTest, TheBoxHoldsTheNameAndARefusalShowsTheWholeTitle) {
  const auto config = desk.WaitForControl(KavoOnDesk::App(), "配置管理", "push button");
  ASSERT_TRUE(config);
  desk.Click(*config);
  auto recorder = desk.WaitForControl(KavoOnDesk::App(), "Recorder", "", 15);
  ASSERT_TRUE(recorder);
  if (!desk.WaitForControl(KavoOnDesk::App(), "Channel-1", "", 2)) desk.DoubleClick(*recorder);

  // The name is there to be edited: a suffix typed at its end renames it.
  ASSERT_TRUE(OpenRenameBox("Channel-1"));
  desk.Key("End");
  desk.Type("-b");
  // Its OK pressed at its place, as the dialog the accessibility tree reports.
  const auto ok = desk.WaitForControl(KavoOnDesk::App(), "确定", "push button", 5);
  ASSERT_TRUE(ok);
  desk.Click(*ok);
  EXPECT_TRUE(desk.WaitForControl(KavoOnDesk::App(), "Channel-1-b", "", 10)) << "the rename box opened empty";

  // The other channel's name is refused in a box titled with the program's
  // title, wide enough for it.
  ASSERT_TRUE(OpenRenameBox("Channel-2"));
  desk.Key("ctrl+a");
  desk.Type("Channel-1-b");
  desk.Key("Return");
  std::vector<StackedWindow> boxes;
  for (int i = 0; i < 40 && boxes.empty(); ++i) {
    std::this_thread::sleep_for(250ms);
    for (const StackedWindow& w : desk.WindowsTitled(kTitle))
      if (w.width < desk.Width() - 100) boxes.push_back(w);  // not the main window
  }
  ASSERT_EQ(boxes.size(), 1u) << "no box titled with the program's title";
  EXPECT_TRUE(desk.WaitForControl(KavoOnDesk::App(), "设备已存在！", "", 5));
  desk.Screenshot().SavePng("/tmp/desk-channel-refused.png");
  // The window manager's title font takes about 7 pixels a character here,
  // its icon, three buttons and margins some 90 more: 508 pixels still
  // showed this title cut ("Cont...Room").
  EXPECT_GE(boxes[0].width, 7 * static_cast<int>(kTitle.size()) + 90);
}

// A renamed channel stays in the strategy that records it, under its new
// name, in RecInfo.xml at once: the next start still records it.
TEST_F(ChannelRenameTest, TheStrategyFileFollowsTheRename) {
  const auto config = desk.WaitForControl(KavoOnDesk::App(), "配置管理", "push button");
  ASSERT_TRUE(config);
  desk.Click(*config);
  auto recorder = desk.WaitForControl(KavoOnDesk::App(), "Recorder", "", 15);
  ASSERT_TRUE(recorder);
  if (!desk.WaitForControl(KavoOnDesk::App(), "Channel-2", "", 2)) desk.DoubleClick(*recorder);
  ASSERT_TRUE(OpenRenameBox("Channel-2"));
  desk.Key("ctrl+a");
  desk.Type("Lobby");
  desk.Key("Return");
  ASSERT_TRUE(desk.WaitForControl(KavoOnDesk::App(), "Lobby", "", 10));
  const std::string file = kavo.Home() + "Config/RecInfo.xml";
  const auto holds = [&](const std::string& member) {
    return kavo::test::ReadFile(file).find(member) != std::string::npos;
  };
  EXPECT_TRUE(kavo::test::WaitUntil([&] { return holds("<DevName DevId=\"NVR-DESK\">Lobby</DevName>"); }, 5000))
      << kavo::test::ReadFile(file);
  EXPECT_FALSE(holds(">Channel-2<"));
  EXPECT_TRUE(holds("<DevName DevId=\"NVR-DESK\">Channel-1</DevName>"));
}

}  // namespace

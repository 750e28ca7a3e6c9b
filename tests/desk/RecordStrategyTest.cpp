// The recording strategy page with the mouse and the keyboard: a running
// strategy's time changed while the idle default strategy, switched off,
// holds the same camera all day.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kavo::desk;

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// RecInfo.xml holding "Entrance", switched on, and the default strategy,
// switched off, both recording `camera` all day every day.
std::string RunningAndIdleDefault(const DemoCamera& camera, const std::string& storage) {
  const std::string running = AllDayStrategyFor({camera}, storage);
  const size_t from = running.find("<RecScheme>");
  const size_t to = running.find("</RecInfo>");
  const std::string scheme = running.substr(from, to - from);
  const std::string idle = Replaced(Replaced(scheme, "<SchemeName>Entrance</SchemeName>",
                                             "<SchemeName>Default Strategy</SchemeName>"),
                                    "<OnOff>1</OnOff>", "<OnOff>0</OnOff>");
  return running.substr(0, to) + idle + running.substr(to);
}

class RecordStrategyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(desk.Ready(&why)) << why;
    // Port 1 of loopback refuses at once: the camera stays offline.
    kavo.WriteConfig("DevInfo.xml", DevInfoFor({camera}, 1, "admin", "pw"));
    kavo.WriteConfig("Recover.xml", RecoverFor({}));
    std::filesystem::create_directories(kavo.Home() + "records");
    kavo.WriteConfig("RecInfo.xml", RunningAndIdleDefault(camera, kavo.Home() + "records"));
    ASSERT_TRUE(kavo.Start());
    ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
  }
  void TearDown() override {
    if (HasFailure()) desk.ReportScreen(KavoOnDesk::App(), "/tmp/desk-record-strategy.png");
  }

  const DemoCamera camera{"Demo Gate", "DEMO-GATE"};
  Desk desk;
  KavoOnDesk kavo{desk};
};

TEST_F(RecordStrategyTest, AnIdleDefaultStrategyDoesNotBlockTheRunningOne) {
  // The running strategy picked in the tree of the record page, its details shown.
  ASSERT_TRUE(desk.ClickInTurn(KavoOnDesk::App(), {"配置管理", "录像配置", "Entrance", "详细"}));

  // The first period's end, 23:59:59, an hour earlier: its hours stepped down.
  std::optional<Control> end;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const Control& c : desk.ControlsWithText(KavoOnDesk::App()))
          if (c.role == "spin button" && c.text == "23:59:59") return end = c, true;
        return false;
      },
      10));
  desk.Click(end->x + 8, end->CenterY());
  desk.Key("Down");
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const Control& c : desk.ControlsWithText(KavoOnDesk::App()))
          if (c.role == "spin button" && c.y == end->y && c.x == end->x) return c.text == "22:59:59";
        return false;
      },
      5));
  const auto modify = desk.WaitForControl(KavoOnDesk::App(), "修改策略", "push button", 5);
  ASSERT_TRUE(modify);
  desk.Click(*modify);
  // The page's box tells either way.
  const std::string modified = "录像策略修改成功！";
  std::string told;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const Control& c : desk.Controls(KavoOnDesk::App()))
          if (c.name.find(modified) != std::string::npos || c.name.find("录像时间有冲突") != std::string::npos)
            return told = c.name, true;
        return false;
      },
      10));
  EXPECT_EQ(told, modified);
  desk.Screenshot().SavePng("/tmp/desk-record-strategy-modified.png");

  const std::string file = kavo.Home() + "Config/RecInfo.xml";
  const std::string kept = kavo::test::ReadFile(file);
  const size_t entranceAt = kept.find("<SchemeName>Entrance</SchemeName>");
  const size_t defaultAt = kept.find("<SchemeName>Default Strategy</SchemeName>");
  ASSERT_NE(entranceAt, std::string::npos) << kept;
  ASSERT_NE(defaultAt, std::string::npos) << kept;
  const size_t entranceEnd = kept.find("</RecScheme>", entranceAt);
  EXPECT_NE(kept.substr(entranceAt, entranceEnd - entranceAt).find("<EndTime>22:59:59</EndTime>"), std::string::npos)
      << kept;
}

}  // namespace

// Every enabled control the operator can see takes a click at its centre:
// the program's pages, each tab on them and the dialogs of the settings menu
// are opened with the mouse, and for every control they show the pointer is
// moved to its centre through the X server. The program's pointer probe
// says which control a press there would reach, as the window system and
// the toolkit route it; a later sibling or a transparent widget lying over a
// control is named with the control it hides.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/desk/Desk.h"
#include "tests/desk/KavoOnDesk.h"

namespace {

using namespace kavo::desk;
using namespace std::chrono_literals;

// Roles of the controls an operator clicks; labels and frames take no click.
const std::set<std::string> kClickable = {"push button", "toggle button", "radio button", "check box", "combo box",
                                          "text",        "password text", "spin button",  "slider",    "page tab",
                                          "scroll bar",  "tree",          "table",        "list",      "tree table"};

std::string Key(const Control& c) {
  return c.role + "|" + c.name + "|" + std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.width) +
         "," + std::to_string(c.height);
}

// The probe's entry for a control: its name and rectangle as the toolkit reports them.
std::string ProbeEntry(const Control& c) {
  return c.name + "|" + std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.width) + "," +
         std::to_string(c.height);
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> f;
  std::istringstream cells(line);
  for (std::string cell; std::getline(cells, cell, '\t');) f.push_back(cell);
  return f;
}

class ClickReachTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(desk.Ready(&why)) << why;
    // One camera, so that the start does not search the network for devices;
    // port 1 of loopback refuses at once.
    kavo.WriteConfig("DevInfo.xml", DevInfoFor({{"Desk Gate", "DESK-GATE", 0}}, 1, "admin", "pw"));
    m_probe = kavo.Home() + "pointer.txt";
    ASSERT_TRUE(kavo.Start({"autologin"}, {"KAVO_POINTER_PROBE=" + m_probe}));
    ASSERT_TRUE(kavo.WaitForMainWindow()) << kavo.Log();
    ASSERT_TRUE(desk.WaitForControl(KavoOnDesk::App(), "视频浏览", "push button"));
  }
  void TearDown() override {
    if (HasFailure()) desk.ReportScreen(KavoOnDesk::App(), "/tmp/desk-click-reach.png");
  }

  // The controls once a click's consequences have settled: two readings alike.
  std::vector<Control> Settled() {
    std::vector<Control> last = desk.Controls(KavoOnDesk::App());
    for (int i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(200ms);
      std::vector<Control> now = desk.Controls(KavoOnDesk::App());
      bool same = now.size() == last.size();
      for (size_t k = 0; same && k < now.size(); ++k) same = Key(now[k]) == Key(last[k]);
      if (same && !now.empty()) return now;
      last = std::move(now);
    }
    return last;
  }

  // The probe's line for the pointer at that point: the object a press
  // reaches and its ancestors. Empty when no motion reached the program.
  std::vector<std::string> ReachedAt(int x, int y) {
    const std::string point = std::to_string(x) + " " + std::to_string(y);
    for (int attempt = 0; attempt < 3; ++attempt) {
      // From a point beside it, so that the move is a motion even when the
      // pointer already rests there.
      desk.MoveTo(x + 1, y + 1);
      desk.MoveTo(x, y);
      for (int i = 0; i < 40; ++i) {
        std::ifstream in(m_probe);
        std::string line;
        if (std::getline(in, line)) {
          std::vector<std::string> f = Fields(line);
          if (!f.empty() && f[0] == point) return f;
        }
        std::this_thread::sleep_for(25ms);
      }
    }
    return {};
  }

  // Checks every clickable control not checked before; `where` names the place in failures.
  void Sweep(const std::string& where, const std::vector<Control>& controls) {
    for (const Control& c : controls) {
      if (!kClickable.count(c.role) || !c.enabled || c.width <= 2 || c.height <= 2) continue;
      if (c.CenterX() < 0 || c.CenterY() < 0 || c.CenterX() >= desk.Width() || c.CenterY() >= desk.Height()) continue;
      if (!m_swept.insert(Key(c)).second) continue;
      ++m_checked;
      const std::vector<std::string> reached = ReachedAt(c.CenterX(), c.CenterY());
      if (reached.empty()) {
        m_failures += where + ": " + c.role + " '" + c.name + "': the pointer at its centre reached no window\n";
        continue;
      }
      bool hit = false;
      for (size_t i = 2; i < reached.size() && !hit; ++i) hit = reached[i] == ProbeEntry(c);
      if (!hit)
        m_failures += where + ": " + c.role + " '" + c.name + "' at " + std::to_string(c.CenterX()) + "," +
                      std::to_string(c.CenterY()) + " is covered by " + (reached.size() > 1 ? reached[1] : "?") + " '" +
                      (reached.size() > 2 ? reached[2] : "") + "'\n";
    }
  }

  // Sweeps what shows now, then opens every page tab not opened before and
  // sweeps each (tabs inside tabs too).
  void SweepWithTabs(const std::string& where) {
    std::vector<Control> controls = Settled();
    Sweep(where, controls);
    for (int round = 0; round < 200; ++round) {
      const Control* next = nullptr;
      for (const Control& c : controls)
        if (c.role == "page tab" && c.enabled && !m_tabsOpened.count(Key(c))) {
          next = &c;
          break;
        }
      if (!next) return;
      const Control tab = *next;
      m_tabsOpened.insert(Key(tab));
      desk.Click(tab);
      controls = Settled();
      Sweep(where + " ▸ " + tab.name, controls);
    }
  }

  // The kavo windows mapped now, by id.
  std::set<std::string> MappedWindows() {
    std::set<std::string> ids;
    for (const StackedWindow& w : desk.Stacking())
      if (w.viewable) ids.insert(w.id);
    return ids;
  }

  // Closes the windows opened since `before` as the window manager's close does.
  void CloseWindowsSince(const std::set<std::string>& before) {
    for (int i = 0; i < 10; ++i) {
      const std::set<std::string> now = MappedWindows();
      if (now == before) return;
      for (const std::string& id : now)
        if (!before.count(id)) desk.Run("xdotool windowactivate --sync " + id + " key alt+F4");
      std::this_thread::sleep_for(300ms);
    }
  }

  Desk desk;
  KavoOnDesk kavo{desk};
  std::string m_probe;
  std::set<std::string> m_swept, m_tabsOpened;
  std::string m_failures;
  int m_checked = 0;
};

TEST_F(ClickReachTest, EveryEnabledControlTakesTheClickAtItsCentre) {
  const auto started = std::chrono::steady_clock::now();
  // Each page of the page bar, then the buttons on it that show another
  // panel of the page (or open a window, closed again after its sweep).
  const std::vector<std::pair<std::string, std::vector<std::string>>> pages = {
      {"视频浏览", {"云台控制", "报警信息", "在线分组", "地图列表", "原始分组"}},
      {"录像查询", {}},
      {"告警查询", {}},
      {"配置管理",
       {"设备配置", "P2P设备", "onvif设备", "本地设备", "用户配置", "录像配置", "远程配置", "远程维护", "报警联动",
        "硬盘状态"}},
      {"电视墙", {}},
      {"电子地图", {}}};
  for (const auto& [page, panels] : pages) {
    const auto button = desk.WaitForControl(KavoOnDesk::App(), page, "", 10);
    ASSERT_TRUE(button) << page;
    desk.Click(*button);
    SweepWithTabs(page);
    for (const std::string& panel : panels) {
      const auto opener = desk.WaitForControl(KavoOnDesk::App(), panel, "", 10);
      ASSERT_TRUE(opener) << page << " ▸ " << panel;
      const std::set<std::string> before = MappedWindows();
      desk.Click(*opener);
      SweepWithTabs(page + " ▸ " + panel);
      CloseWindowsSince(before);
      ASSERT_EQ(before, MappedWindows()) << page << " ▸ " << panel << " did not close";
    }
  }
  // The dialogs of the settings menu (its other items tick a setting, or hand
  // the manual to the desktop's viewer), each closed again.
  const auto settings = desk.WaitForControl(KavoOnDesk::App(), "设置", "push button");
  ASSERT_TRUE(settings);
  for (const std::string name : {"系统配置", "关于..."}) {
    const std::set<std::string> before = MappedWindows();
    std::optional<Control> item;
    for (const Control& c : desk.MenuAfter(KavoOnDesk::App(), [&] { desk.Click(*settings); }))
      if (c.name.rfind(name, 0) == 0) item = c;  // the text may end in a space
    ASSERT_TRUE(item) << name;
    desk.Click(*item);
    SweepWithTabs("设置 ▸ " + name);
    CloseWindowsSince(before);
    ASSERT_EQ(before, MappedWindows()) << "设置 ▸ " << name << " did not close";
  }
  std::cerr << m_checked << " controls checked in "
            << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count()
            << " s\n";
  EXPECT_GT(m_checked, 100);
  EXPECT_TRUE(m_failures.empty()) << "controls a click at their centre does not reach:\n" << m_failures;
  EXPECT_EQ(0, kavo.Stop());
}

}  // namespace

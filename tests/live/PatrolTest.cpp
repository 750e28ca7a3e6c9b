// Video tours: the stepping rule on a clock the test moves, the key
// grammar, the tour file's round trip, and tours running in a real grid
// (fake stream components; the timer's tick is called by the test).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "core/GlobalLists.h"
#include "core/PatrolInfo.h"
#include "core/Settings.h"
#include "live/CVideoManagerDlg.h"
#include "live/CVideoWnd.h"
#include "live/PatrolStep.h"
#include "sdk/pulvex/FakePulvexCtrl.h"
#include "sys/DialogService.h"
#include "sys/StringTable.h"
#include "tests/live/LiveTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace kavo::test;

namespace {

// The key is copied without a length check, so it must fit szDevKey with its terminator; the other
// members start at zero.
_PATROL_ITEM Item(const char* key, int stay) {
  _PATROL_ITEM i{};
  std::strcpy(i.szDevKey, key);
  i.nStayTime = stay;
  return i;
}

// Seconds at which each point became current over `seconds` ticks.
std::vector<std::pair<int, std::string>> RunTour(_PATROL_STATE s, const std::set<std::string>& offline, int seconds) {
  std::vector<std::pair<int, std::string>> shown;
  // The state came in by value, so activating and stepping it leaves the caller's tour untouched,
  // and a table row starts from the position it was built with.
  s.bActive = 1;
  for (int t = 0; t < seconds; ++t) {
    // One call stands for one second. The result is the index of the point that has just become
    // current, or -1 when nothing changes on this tick.
    const int k = StepPatrol(s, [&](const char* key) { return offline.count(key) == 0; });
    if (k >= 0) shown.emplace_back(t, s.lstItem[static_cast<size_t>(k)].szDevKey);
  }
  return shown;
}

// Expected times are the running sums of the dwells. With A 10, B 5 and C 20 the changes fall at
// 0, 10, 15, 35 and 45. An offline point is passed over at once and costs no time: without B, C
// follows at 10 and A returns at 30. A dwell of 0 lasts one tick, just as a dwell of 1 does.
TEST(PatrolStep, DwellTable) {
  _PATROL_STATE abc;
  abc.lstItem = {Item("A", 10), Item("B", 5), Item("C", 20)};
  _PATROL_STATE fast;
  fast.lstItem = {Item("X", 0), Item("Y", 1)};
  using Seen = std::vector<std::pair<int, std::string>>;
  struct {
    const char* what;
    _PATROL_STATE state;
    std::set<std::string> offline;
    int seconds;
    Seen want;
  } cases[] = {
      {"all online", abc, {}, 46, {{0, "A"}, {10, "B"}, {15, "C"}, {35, "A"}, {45, "B"}}},
      {"B offline", abc, {"B"}, 41, {{0, "A"}, {10, "C"}, {30, "A"}, {40, "C"}}},
      {"A offline at the start", abc, {"A"}, 16, {{0, "B"}, {5, "C"}}},
      {"nothing online", abc, {"A", "B", "C"}, 60, {}},
      {"dwell 0 and 1 change every second", fast, {}, 4, {{0, "X"}, {1, "Y"}, {2, "X"}, {3, "Y"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(RunTour(c.state, c.offline, c.seconds), c.want) << c.what;
}

TEST(PatrolStep, AllOfflineRetriesAfterTheDwellAndStoppedToursNeverStep) {
  _PATROL_STATE s;
  s.lstItem = {Item("A", 3), Item("B", 3)};
  s.bActive = 1;
  std::set<std::string> online = {"A"};
  auto isOnline = [&](const char* k) { return online.count(k) > 0; };
  EXPECT_EQ(StepPatrol(s, isOnline), 0);
  online.clear();
  // The first two ticks use up A's dwell; the third looks for a successor, finds nobody online and
  // sets the count back to 0.
  for (int t = 0; t < 3; ++t) EXPECT_EQ(StepPatrol(s, isOnline), -1);
  EXPECT_EQ(s.nCount, 0) << "the search starts over after the dwell";
  online = {"B"};
  // B is online again at once, yet the failed search has to wait out another dwell of three ticks,
  // so B, index 1, appears only on the third.
  EXPECT_EQ(StepPatrol(s, isOnline), -1);
  EXPECT_EQ(StepPatrol(s, isOnline), -1);
  EXPECT_EQ(StepPatrol(s, isOnline), 1);
  s.bActive = 0;
  EXPECT_EQ(StepPatrol(s, isOnline), -1);
  // An active tour without points must give -1, since the caller uses any other result as an index
  // into lstItem.
  _PATROL_STATE empty;
  empty.bActive = 1;
  EXPECT_EQ(StepPatrol(empty, isOnline), -1);
}

TEST(PatrolStep, KeyGrammarNamesAndChannels) {
  auto nvrChannel = [](const std::string& tail) { return tail == "Channel-1"; };
  struct {
    const char* key;
    bool local;
  } keys[] = {
      {"Cam", true},
      {":Cam", true},
      {"127.0.0.5:Channel-1", true},
      {"127.0.0.5:Other", false},            // MAC:Name on a platform
      {"00-11:127.0.0.5:Channel-1", false},  // MAC:IP:Name
      {"", true},
  };
  for (const auto& k : keys) EXPECT_EQ(IsLocalPatrolKey(k.key, nvrChannel), k.local) << k.key;
  struct {
    const char* name;
    const char* screen;
    int index;
    bool match;
  } names[] = {
      {"Player-3", "Player", 2, true},     {"Player-3", "Player", 3, false}, {"PlayerEx1-1", "PlayerEx1", 0, true},
      {"PlayerEx1-1", "Player", 0, false}, {"Player-", "Player", -1, false}, {"Player-3x", "Player", 2, false},
      {"Decoder", "Player", 0, false},
  };
  // Names count windows from 1 and indexes from 0, so "Player-3" belongs to index 2. The dash must
  // follow the screen name directly, which keeps "PlayerEx1-1" away from "Player". Digits are
  // required: an empty number read as 0 would otherwise match index -1, and "3x" must not pass as
  // 3.
  for (const auto& n : names)
    EXPECT_EQ(PatrolNameMatches(n.name, n.screen, n.index), n.match) << n.name << " " << n.index;
  // The second argument is no upper limit for the channel, as 12 comes back with 4. It does
  // matter, though: "Cam-3" gives 3 with 0 and nothing with 1. A name without a number gives 0.
  EXPECT_EQ(PatrolPlatformChannel("Channel-12", 4), 12);
  EXPECT_EQ(PatrolPlatformChannel("Cam-3", 0), 3);
  EXPECT_EQ(PatrolPlatformChannel("Cam-3", 1), 0);
  EXPECT_EQ(PatrolPlatformChannel("Cam", 4), 0);
}

// A key with no colon, or only a leading one, returns -2 but still fills the outputs: the whole
// key as name and stream 1. Any other key returns 0; a known suffix is cut off and picks the
// stream, and an unknown tail stays in the name with stream 0. Suffixes are case-sensitive, so
// "Cam:substream" is kept whole.
TEST(PatrolFile, ParseStreamNameTable) {
  struct {
    const char* key;
    const char* name;
    int stream;
    int result;
  } cases[] = {
      {"Cam", "Cam", 1, -2},
      {":Cam", ":Cam", 1, -2},
      {"Cam:SubStream", "Cam", 1, 0},
      {"Cam:MainStream", "Cam", 0, 0},
      {"10.0.0.1:Chan:MainStream", "10.0.0.1:Chan", 0, 0},
      {"10.0.0.1:Chan", "10.0.0.1:Chan", 0, 0},
      {"Cam:substream", "Cam:substream", 0, 0},
  };
  for (const auto& c : cases) {
    char name[256];
    // No row expects -9, so a path that forgets to set the stream fails the comparison.
    int stream = -9;
    EXPECT_EQ(ParseStreamName(c.key, name, &stream), c.result) << c.key;
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(stream, c.stream) << c.key;
  }
  char name[256];
  int stream;
  EXPECT_EQ(ParseStreamName(nullptr, name, &stream), -1);
  EXPECT_EQ(ParseStreamName("a", nullptr, &stream), -1);
  EXPECT_EQ(ParseStreamName("a", name, nullptr), -1);
}

PatrolPointInfo Point(const char* stay, std::vector<const char*> panes, const char* mode = "") {
  PatrolPointInfo p;
  // Panes that are not given stay empty strings, so a test can fill a few panes and leave the rest
  // to be saved as empty tags.
  std::memset(&p, 0, sizeof p);
  std::strcpy(p.StayTime, stay);
  std::strcpy(p.DispMode, mode);
  for (size_t i = 0; i < panes.size(); ++i) std::strcpy(p.DevName[i], panes[i]);
  return p;
}

// Each test starts with the folder present and no tour file, so its first load meets a missing
// file unless the test writes one. Saving changes both the file and the list passed in; tests that
// check the file itself therefore load it into a second list.
class PatrolFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(std::filesystem::path(PatrolFilePath()).parent_path());
    std::filesystem::remove(PatrolFilePath());
  }
  std::list<PatrolInfo> tours;
};

TEST_F(PatrolFileTest, MissingFileIsCreatedPaddedAndLoadsBack) {
  // The load reports -1 because there was nothing to read, but leaves a default file behind, so
  // the same call succeeds below.
  EXPECT_EQ(LoadPatrolInfo(tours), -1);
  EXPECT_TRUE(tours.empty());
  const std::string bytes = ReadFile(PatrolFilePath());
  ASSERT_EQ(bytes.size(), 2048u);
  EXPECT_EQ(bytes.substr(0, bytes.find('\0')),
            "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n\t\t\t\t\t\t   <PatrolList>\n\t\t\t\t\t\t   </PatrolList>");
  // After the first NUL there is nothing but NULs up to byte 2048, so a reader has to end the text
  // there and not at the file's size.
  EXPECT_EQ(bytes.find_first_not_of('\0', bytes.find('\0')), std::string::npos);
  EXPECT_EQ(LoadPatrolInfo(tours), 0) << "the padded default parses";
  ASSERT_EQ(SavePatrolInfo("Player-1", {Point("10", {"Cam"})}, tours), 0);
  EXPECT_EQ(LoadPatrolInfo(tours), 0);
  ASSERT_EQ(tours.size(), 1u);
}

TEST_F(PatrolFileTest, RoundTripOfPlayerAndTvTours) {
  LoadPatrolInfo(tours);
  ASSERT_EQ(SavePatrolInfo("Player-2", {Point("10", {"Cam"}), Point("15", {"10.0.0.1:Chan"})}, tours), 0);
  // The empty second pane checks that positions survive: the third key must come back in
  // DevName[2] and not move up.
  ASSERT_EQ(SavePatrolInfo("Decoder", {Point("20", {"Cam:SubStream", "", "10.0.0.1:Chan:MainStream"}, "1")}, tours), 0);
  const std::string text = ReadFile(PatrolFilePath());
  EXPECT_NE(text.find("<DevName1 StreamType=\"1\">Cam</DevName1>"), std::string::npos) << text;
  EXPECT_NE(text.find("<DevName1 StreamType=\"0\">10.0.0.1:Chan</DevName1>"), std::string::npos);
  EXPECT_NE(text.find("<DevName2></DevName2>"), std::string::npos) << "empty panes are written without attribute";
  // The tag is searched without its closing bracket, so it matches with or without an attribute.
  // All panes up to this one are written even when a point names only one.
  EXPECT_NE(text.find("<DevName16"), std::string::npos);
  std::list<PatrolInfo> back;
  ASSERT_EQ(LoadPatrolInfo(back), 0);
  ASSERT_EQ(back.size(), 2u);
  const PatrolInfo* player = FindPatrol(back, "Player-2");
  ASSERT_TRUE(player);
  ASSERT_EQ(player->lstPoint.size(), 2u);
  EXPECT_STREQ(player->lstPoint.front().DevName[0], "Cam") << "player keys come back without suffix";
  EXPECT_STREQ(player->lstPoint.back().DevName[0], "10.0.0.1:Chan");
  EXPECT_STREQ(player->lstPoint.back().StayTime, "15");
  const PatrolInfo* tv = FindPatrol(back, "Decoder");
  ASSERT_TRUE(tv);
  const PatrolPointInfo& p = tv->lstPoint.front();
  EXPECT_STREQ(p.DispMode, "1");
  // The suffix is rebuilt from StreamType for this tour, while the player tour above gets the bare
  // name. "Cam" with StreamType 1 becomes "Cam:SubStream" here and stays "Cam" there.
  EXPECT_STREQ(p.DevName[0], "Cam:SubStream");
  EXPECT_STREQ(p.DevName[1], "");
  EXPECT_STREQ(p.DevName[2], "10.0.0.1:Chan:MainStream");
}

TEST_F(PatrolFileTest, SaveMovesToTheEndRemovesAndLeavesDuplicates) {
  LoadPatrolInfo(tours);
  SavePatrolInfo("Player-1", {Point("10", {"A"})}, tours);
  SavePatrolInfo("Player-2", {Point("10", {"B"})}, tours);
  // Saving under an existing name takes the old tour out and appends the new one, so the order
  // becomes Player-2, Player-1.
  SavePatrolInfo("Player-1", {Point("12", {"C"})}, tours);
  ASSERT_EQ(tours.size(), 2u);
  EXPECT_STREQ(tours.back().DecodeName, "Player-1");
  std::list<PatrolInfo> back;
  LoadPatrolInfo(back);
  EXPECT_STREQ(back.back().DecodeName, "Player-1");
  EXPECT_STREQ(back.back().lstPoint.front().DevName[0], "C");
  // An empty list of points is the way to delete a tour.
  EXPECT_EQ(SavePatrolInfo("Player-2", {}, tours), 0);
  EXPECT_EQ(tours.size(), 1u);
  LoadPatrolInfo(back);
  // The list held two tours before this load, so a size of 1 also shows that loading replaces the
  // contents and does not append.
  EXPECT_EQ(back.size(), 1u);
  EXPECT_NE(SavePatrolInfo("Player-9", {}, tours), 0) << "nothing to remove: nothing written";
  // Two tours of one name: the first is replaced, the second stays.
  WriteFile(PatrolFilePath(),
            "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<Tours><Patrol><DecodeName>Player-4</DecodeName><Point>"
            "<StayTime>11</StayTime><DevName1>A</DevName1></Point></Patrol><Patrol><DecodeName>Player-4</DecodeName>"
            "<Point><StayTime>22</StayTime><DevName1>B</DevName1></Point></Patrol></Tours>");
  ASSERT_EQ(LoadPatrolInfo(tours), 0) << "any root name";
  ASSERT_EQ(tours.size(), 2u);
  EXPECT_STREQ(FindPatrol(tours, "Player-4")->lstPoint.front().StayTime, "11");
  SavePatrolInfo("Player-4", {Point("33", {"C"})}, tours);
  LoadPatrolInfo(back);
  ASSERT_EQ(back.size(), 2u);
  // The tour with 11 was removed and the one with 33 appended, which leaves 22 in front.
  EXPECT_STREQ(back.front().lstPoint.front().StayTime, "22");
  EXPECT_STREQ(back.back().lstPoint.front().StayTime, "33");
}

TEST_F(PatrolFileTest, FileWithoutRootAndOverlongPaneKeys) {
  WriteFile(PatrolFilePath(), "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n");
  std::list<PatrolInfo> list;
  EXPECT_EQ(SavePatrolInfo("Player-1", {Point("10", {"A"})}, list), 0) << "a root is made for the tour";
  ASSERT_EQ(LoadPatrolInfo(list), 0);
  ASSERT_EQ(list.size(), 1u);
  // One character decides: a key of kMaxPaneKey still takes the longer suffix ":MainStream", while
  // one more is refused even with the shorter ":SubStream". The limit therefore applies to the key
  // and not to the finished string.
  const std::string longKey(kMaxPaneKey + 1, 'k');
  const std::string fits(kMaxPaneKey, 'k');
  WriteFile(PatrolFilePath(),
            "<?xml version=\"1.0\" ?>\n<PatrolList><Patrol><DecodeName>Dec</DecodeName><Point>"
            "<DevName1 StreamType=\"1\">" +
                longKey + "</DevName1><DevName2 StreamType=\"0\">" + fits +
                "</DevName2></Point></Patrol></PatrolList>");
  ASSERT_EQ(LoadPatrolInfo(list), 0);
  const PatrolPointInfo& p = list.front().lstPoint.front();
  EXPECT_STREQ(p.DevName[0], "") << "a key that cannot take its suffix is refused";
  EXPECT_EQ(std::string(p.DevName[1]), fits + ":MainStream");
}

// --- tours in a grid

class PatrolGridTest : public ::testing::Test {
 protected:
  // The settings and the tour list are global to the process, so they are set before the grid is
  // built and do not depend on what an earlier test left. The device names added here are the keys
  // the tours use.
  void SetUp() override {
    g_nAutoSwitchStream = 1;
    g_nDefDisplayMode = 9;
    g_nCurPage = 0;
    PatrolList().clear();
    mainWnd.resize(1280, 1024);
    for (const char* name : {"A", "B", "C", "D"}) rig.Add(MakeDev(name));
    mgr = std::make_unique<CVideoManagerDlg>(0, 0, 1000, 800, &mainWnd, 0);
    // Answers message boxes at once, so none waits for a user, and keeps their texts for the tests
    // to compare.
    oldHandler = kavo::SetMsgBoxHandler([this](const kavo::MsgBoxRequest& r) {
      shown.push_back(r.text.toStdString());
      return kavo::MsgBoxAnswer::Ok;
    });
  }
  void TearDown() override {
    // The handler captures this fixture and must not outlive it. The grids are then destroyed
    // while the parent window, the rig and the fake components still exist.
    kavo::SetMsgBoxHandler(oldHandler);
    ext.reset();
    mgr.reset();
    PatrolList().clear();
  }
  // Only adds to the global list; nothing runs until OnPatrol reads it. Each point fills just the
  // first pane.
  void Tour(const char* name, std::vector<std::pair<const char*, const char*>> points) {
    PatrolInfo t{};
    std::strcpy(t.DecodeName, name);
    for (auto& [key, stay] : points) t.lstPoint.push_back(Point(stay, {key}));
    PatrolList().push_back(t);
  }
  std::string Shown(CVideoManagerDlg* m, int i) {
    CVideoWnd* w = m->Wnd(i);
    return w->m_bWatching ? w->m_DevInfo.DevName : "";
  }
  // Seconds at which window i changed what it shows.
  std::vector<std::pair<int, std::string>> Watch(int i, int seconds) {
    std::vector<std::pair<int, std::string>> seen;
    // Starting from what is already on show means a second call reports only new changes, with
    // seconds counted from that call.
    std::string last = Shown(mgr.get(), i);
    for (int t = 0; t < seconds; ++t) {
      mgr->OnPatrolTimer();
      const std::string now = Shown(mgr.get(), i);
      if (now != last) seen.emplace_back(t, now);
      last = now;
    }
    return seen;
  }

  FakeComponents fakes;
  TestHost host;
  kavo::FakePulvexCtrl pulvex;
  // Takes the address of pulvex, which is declared first and so is destroyed after the rig.
  DeviceRig rig{&pulvex};
  QWidget mainWnd;
  std::unique_ptr<CVideoManagerDlg> mgr, ext;
  std::vector<std::string> shown;
  kavo::MsgBoxHandler oldHandler;
};

TEST_F(PatrolGridTest, WindowThreeCyclesAndSkipsAnOfflineDevice) {
  Tour("Player-3", {{"A", "10"}, {"B", "5"}, {"C", "20"}});
  ASSERT_EQ(mgr->OnPatrol(), 0);
  EXPECT_TRUE(mgr->m_PatrolState[2].bActive);
  using Seen = std::vector<std::pair<int, std::string>>;
  EXPECT_EQ(Watch(2, 36), (Seen{{0, "A"}, {10, "B"}, {15, "C"}, {35, "A"}}));
  rig.Find("B")->PtzPort = 8091;
  // With a device-control port set, Online decides whether the tour may show the device.
  rig.Find("B")->Online = 0;  // its device control says it is gone
  // The count goes on from the first run, where A appeared on its last tick. Its 10 seconds end at
  // second 9 of this run, B is skipped, and C's 20 seconds lead to A at 29.
  EXPECT_EQ(Watch(2, 31), (Seen{{9, "C"}, {29, "A"}}));
  EXPECT_TRUE(shown.empty());
  int wnd = -1;
  EXPECT_EQ(mgr->FindPatrolWnd("A", &wnd), 1);
  EXPECT_EQ(wnd, 2);
  // B is still in the running tour but not on show, and is not found; A, the current point, is.
  EXPECT_EQ(mgr->FindPatrolWnd("B", &wnd), 0);
  // Without a device-control port only its stream can tell: the tour opens it.
  rig.Find("B")->PtzPort = 0;
  EXPECT_EQ(mgr->IsPatrolDevOnline("B"), 1);
}

TEST_F(PatrolGridTest, ScreensWindowCountAndToggle) {
  Tour("PlayerEx1-1", {{"D", "10"}});
  Tour("Player-10", {{"D", "10"}});  // the grid shows 9 windows
  mgr->OnPatrol();
  // Neither tour fits this grid: one belongs to the other screen, and Player-10 means index 9
  // where the last window is 8. With nothing to start, the press ends in a message box.
  EXPECT_EQ(shown, std::vector<std::string>{LoadString(442).toStdString()});
  for (const _PATROL_STATE& s : mgr->m_PatrolState) EXPECT_FALSE(s.bActive);
  ext = std::make_unique<CVideoManagerDlg>(1000, 0, 2000, 800, nullptr, 1);
  // The monitor number links this grid to the "PlayerEx1" names, so it must be set before OnPatrol
  // looks for its tours.
  ext->m_nMonitorNum = 1;
  ext->SetDisplayMode(4, 0, 0);
  ext->OnPatrol();
  EXPECT_TRUE(ext->m_PatrolState[0].bActive);
  ext->OnPatrolTimer();
  EXPECT_EQ(Shown(ext.get(), 0), "D");

  // Two windows tour, a third has a stopped tour: one press swaps them.
  shown.clear();
  Tour("Player-1", {{"A", "10"}});
  Tour("Player-2", {{"B", "10"}});
  mgr->OnPatrol();
  EXPECT_TRUE(mgr->m_PatrolState[0].bActive && mgr->m_PatrolState[1].bActive);
  Tour("Player-3", {{"C", "10"}});
  // The press reads the list again, so it finds the tour added since the last one. It stops the
  // two running tours and starts the idle one, and as something could start there is no message
  // box.
  mgr->OnPatrol();
  EXPECT_FALSE(mgr->m_PatrolState[0].bActive || mgr->m_PatrolState[1].bActive);
  EXPECT_TRUE(mgr->m_PatrolState[2].bActive);
  EXPECT_TRUE(mgr->m_PatrolState[2].lstItem.size() == 1);
  EXPECT_TRUE(shown.empty());
}

TEST_F(PatrolGridTest, OpeningByHandStopsOnlyThatTour) {
  Tour("Player-1", {{"A", "10"}, {"B", "10"}});
  Tour("Player-2", {{"C", "10"}, {"B", "10"}});
  mgr->OnPatrol();
  mgr->OnPatrolTimer();
  EXPECT_EQ(Shown(mgr.get(), 0), "A");
  // Opening D in window 0 ends that window's tour, so the timer cannot replace the operator's
  // choice.
  mgr->AddWatch(0, rig.Find("D"), 1, 0, 0, 1, 0, 1);
  EXPECT_FALSE(mgr->m_PatrolState[0].bActive);
  EXPECT_TRUE(mgr->m_PatrolState[1].bActive);
  // The tick above was second 0, so these ten reach second 10, when both dwells would end. Window
  // 1 moves on from C to B, while window 0 keeps D.
  for (int t = 0; t < 10; ++t) mgr->OnPatrolTimer();
  EXPECT_EQ(Shown(mgr.get(), 0), "D");
  EXPECT_EQ(Shown(mgr.get(), 1), "B");
  // An index far beyond the grid's nine windows is harmless to stop, but starting it is refused.
  EXPECT_EQ(mgr->StopPatrol(64), 0);
  EXPECT_EQ(mgr->StartPatrol(64), -1);
}

}  // namespace

// The PTZ command texts byte for byte, the hit-test and route tables, the
// reply grammar and the timed-task checks.
#include <gtest/gtest.h>

#include <string>

#include "ptz/PtzCommands.h"
#include "ptz/PtzResponse.h"
#include "ptz/PtzTables.h"
#include "ptz/PtzTimedRules.h"

using namespace ptz;

namespace {
// Builds the filler that stands between two tags: the tabs first, then the blanks, so S(8, 3) is
// eleven characters. Expected texts are put together here and not from the separators under test,
// so a changed table entry shows up as a mismatch.
std::string S(int t, int b) { return std::string(t, '\t') + std::string(b, ' '); }
// The same filler is repeated in all four gaps, the last one before the closing tag, so one wrong
// gap in the built text is enough to fail the comparison.
std::string Move(const char* name, int p, int t, int tabs, int blanks) {
  const std::string s = S(tabs, blanks);
  return "<xml>" + s + "<cmd>" + name + "</cmd>" + s + "<panspeed>" + std::to_string(p) + "</panspeed>" + s +
         "<tiltspeed>" + std::to_string(t) + "</tiltspeed>" + s + "</xml>";
}
std::string Cmd(const char* name, int tabs, int blanks) {
  const std::string s = S(tabs, blanks);
  return "<xml>" + s + "<cmd>" + name + "</cmd>" + s + "</xml>";
}
// Picks the text form from withSpeeds, so a step planned with the wrong flag fails on its text.
// Without speeds pan and tilt are ignored, which is why a release compares equal at every speed
// tried.
std::string TextOf(const MotionStep& st, int pan, int tilt) {
  return st.withSpeeds ? MoveText(st.name, pan, tilt, st.sep) : CmdText(st.name, st.sep);
}
}  // namespace

TEST(PtzTexts, EveryButtonPressAndReleaseIsByteExact) {
  struct Row {
    int id;
    const char* down;
    // Tabs and blanks in the gaps of the press text; st and sb hold the same for the release. The
    // two can differ: "up" is pressed with 8 tabs and 3 blanks but its stop has 8 and 2, while
    // iris, focus and zoom keep 3 blanks both ways.
    int dt, db;
    bool speeds;
    int code;
    int st, sb;  // release run
  } rows[] = {
      {1034, "up", 8, 3, true, 1, 8, 2},
      {1037, "down", 8, 3, true, 2, 8, 2},
      {1035, "left", 8, 3, true, 3, 8, 2},
      {1036, "right", 8, 3, true, 4, 8, 2},
      {1060, "left_up", 9, 3, true, 5, 9, 2},
      {1061, "right_up", 9, 3, true, 7, 9, 2},
      {1062, "left_down", 9, 3, true, 6, 9, 2},
      {1063, "right_down", 9, 3, true, 8, 9, 2},
      {1038, "IrisOpenAutoOff", 8, 3, false, 10, 8, 3},
      {1039, "IrisCloseAutoOff", 8, 3, false, 11, 8, 3},
      {1040, "FocusFarAutoOff", 8, 3, false, 12, 8, 3},
      {1042, "FocusNearAutoOff", 8, 3, false, 13, 8, 3},
      {1041, "zoomtele", 8, 3, false, 14, 8, 3},
      {1043, "zoomwide", 8, 3, false, 15, 8, 3},
  };
  // Buttons are looked up by id, so this test does not depend on their order in the table. The
  // assert ends the test when an id is missing, before -1 could be used as an index.
  for (const Row& r : rows) {
    int index = -1;
    for (int i = 0; i < kMotionButtonCount; ++i)
      if (kMotionButtons[i].id == r.id) index = i;
    ASSERT_GE(index, 0) << r.id;
    // The nine pairs include 1 with 10 and 10 with 1, so pan and tilt written into each other's
    // tags would be noticed.
    for (int pan : {1, 5, 10})
      for (int tilt : {1, 7, 10}) {
        // The flags after the index work as press, ONVIF route and auto already running; here a
        // press on the text route.
        MotionStep d = PlanMotion(index, true, false, false);
        EXPECT_EQ(TextOf(d, pan, tilt), r.speeds ? Move(r.down, pan, tilt, r.dt, r.db) : Cmd(r.down, r.dt, r.db))
            << r.id;
        EXPECT_EQ(d.code, r.code) << r.id;
        // Whatever button was held, its release plans a plain stop with code 9; only the filler
        // depends on the button.
        MotionStep u = PlanMotion(index, false, false, false);
        EXPECT_EQ(TextOf(u, pan, tilt), Cmd("stop", r.st, r.sb)) << r.id;
        EXPECT_EQ(u.code, 9);
      }
  }
  // Checks the helper itself against a text written out in full, since a slip in Move would
  // otherwise be carried into all the expectations built with it.
  EXPECT_EQ(Move("up", 5, 5, 8, 3),
            "<xml>\t\t\t\t\t\t\t\t   <cmd>up</cmd>\t\t\t\t\t\t\t\t   <panspeed>5</panspeed>\t\t\t\t\t\t\t\t   "
            "<tiltspeed>5</tiltspeed>\t\t\t\t\t\t\t\t   </xml>");
  // This separator has 7 tabs and 2 blanks, unlike the 8 and 2 or 9 and 2 of the movement releases
  // above.
  EXPECT_EQ(CmdText("stop", kSepStopMove), Cmd("stop", 7, 2));
}

TEST(PtzTexts, AutoToggleAndOnvifRoutes) {
  // The auto button is taken as the last table entry, so a button appended after it would break
  // this test.
  const int autoIndex = kMotionButtonCount - 1;
  MotionStep start = PlanMotion(autoIndex, true, false, false);
  EXPECT_EQ(TextOf(start, 3, 4), Move("auto", 3, 4, 9, 3));
  EXPECT_EQ(start.code, 16);
  // Pressing auto while it runs plans a stop that still carries both speeds and the 9 and 3
  // filler, unlike the bare stop sent when a movement button is released.
  MotionStep stop = PlanMotion(autoIndex, true, false, true);
  EXPECT_EQ(TextOf(stop, 3, 4), Move("stop", 3, 4, 9, 3));
  EXPECT_EQ(stop.code, 9);
  // An empty name means there is no text for the release: auto toggles on the press alone and
  // keeps running when the button is let go.
  EXPECT_TRUE(PlanMotion(autoIndex, false, false, false).name.empty());
  EXPECT_EQ(PlanMotion(autoIndex, true, true, false).onvif, OnvifOp::Move);
  // On the ONVIF route auto is a plain move in direction 2, the same number the left button (1035)
  // uses below.
  EXPECT_EQ(PlanMotion(autoIndex, true, true, false).onvifDir, 2);
  EXPECT_EQ(PlanMotion(autoIndex, true, true, true).onvif, OnvifOp::StopMove);

  // For the eight movement buttons the direction is the text route's code minus one: right_up has
  // code 7 and direction 6, left_down code 6 and direction 5. Zoom does not follow this, having
  // codes 14 and 15 but directions 8 and 9. A button without an ONVIF operation gives None and -1.
  struct {
    int id;
    OnvifOp down;
    int dir;
    OnvifOp up;
  } rows[] = {
      {1034, OnvifOp::Move, 0, OnvifOp::StopMove}, {1037, OnvifOp::Move, 1, OnvifOp::StopMove},
      {1035, OnvifOp::Move, 2, OnvifOp::StopMove}, {1036, OnvifOp::Move, 3, OnvifOp::StopMove},
      {1060, OnvifOp::Move, 4, OnvifOp::StopMove}, {1061, OnvifOp::Move, 6, OnvifOp::StopMove},
      {1062, OnvifOp::Move, 5, OnvifOp::StopMove}, {1063, OnvifOp::Move, 7, OnvifOp::StopMove},
      {1041, OnvifOp::Zoom, 8, OnvifOp::StopZoom}, {1043, OnvifOp::Zoom, 9, OnvifOp::StopZoom},
      {1038, OnvifOp::None, -1, OnvifOp::None},    {1042, OnvifOp::None, -1, OnvifOp::None},
  };
  for (auto& r : rows) {
    int index = 0;
    while (kMotionButtons[index].id != r.id) ++index;
    EXPECT_EQ(PlanMotion(index, true, true, false).onvif, r.down) << r.id;
    EXPECT_EQ(PlanMotion(index, true, true, false).onvifDir, r.dir) << r.id;
    EXPECT_EQ(PlanMotion(index, false, true, false).onvif, r.up) << r.id;
  }
  // Iris and focus keep the text route on ONVIF devices.
  EXPECT_EQ(PlanMotion(4, true, true, false).name, "IrisOpenAutoOff");
  // The plug-in's zoom names run opposite to the built-in ones.
  EXPECT_STREQ(kMotionButtons[8].plugin, "Zoom-");
  // The iris check and these two use fixed table positions 4, 8 and 9 where the rows above search
  // by id, so reordering the buttons breaks them even if the entries stay right.
  EXPECT_STREQ(kMotionButtons[9].plugin, "Zoom+");
}

TEST(PtzTexts, HitTestTakesTheFirstButtonInTableOrder) {
  // The points near an edge pin the button's limits: (71, 35) still belongs to 1034, while (72,
  // 21) hits nothing, so x = 72 is already outside it.
  struct {
    QPoint p;
    int id;
  } rows[] = {
      {{57, 21}, 1034},   {{71, 35}, 1034},  {{20, 56}, 1035},  {{100, 65}, 1036}, {{60, 95}, 1037},
      {{150, 30}, 1038},  {{180, 30}, 1039}, {{150, 60}, 1040}, {{180, 60}, 1042}, {{150, 100}, 1041},
      {{180, 100}, 1043}, {{40, 40}, 1060},  {{90, 40}, 1061},  {{35, 85}, 1062},  {{85, 85}, 1063},
      {{65, 65}, 1424},   {{0, 0}, -1},      {{72, 21}, -1},    {{220, 120}, -1},
  };
  for (auto& r : rows) {
    const int i = HitTest(r.p);
    // A miss is a negative index, which must be tested before the table is read; it is turned into
    // -1 to compare with the rows.
    EXPECT_EQ(i < 0 ? -1 : kMotionButtons[i].id, r.id) << r.p.x() << "," << r.p.y();
  }
  // The auto button.s top-left corner.
  EXPECT_EQ(kMotionButtons[HitTest({50, 49})].id, 1424);
}

TEST(PtzTexts, PresetAndTimedTexts) {
  EXPECT_EQ(PresetText("callpreset", "12", kSepCallRow),
            "<xml>" + S(7, 3) + "<cmd>callpreset</cmd>" + S(7, 3) + "<preset>12</preset>" + S(7, 3) + "</xml>");
  EXPECT_EQ(PresetText("callpreset", "3", kSepPresetPage),
            "<xml>" + S(5, 3) + "<cmd>callpreset</cmd>" + S(5, 3) + "<preset>3</preset>" + S(5, 3) + "</xml>");
  // Setting takes the number as an int and adds a flag tag that calling does not have; PresetText
  // above takes the number as text.
  EXPECT_EQ(SetPresetText("setpreset", 4, kSepSet), "<xml>" + S(5, 2) + "<cmd>setpreset</cmd>" + S(5, 2) +
                                                        "<preset>4</preset>" + S(5, 2) + "<flag>1</flag>" + S(5, 2) +
                                                        "</xml>");
  // Times go in as minutes since midnight and come out as two-digit hours and minutes: 9 * 60 + 5
  // = 545 becomes 09:05. The filler stays outside the r element, whose parts follow each other
  // directly.
  EXPECT_EQ(TimedSetText("SetOrbit", 2, 8 * 60, 9 * 60 + 5, kSepSet),
            "<xml>" + S(5, 2) + "<cmd>SetOrbit</cmd>" + S(5, 2) + "<preset>2</preset>" + S(5, 2) + "<flag>1</flag>" +
                S(5, 2) + "<r><b>08:00</b><e>09:05</e></r>" + S(5, 2) + "</xml>");
  EXPECT_EQ(PresetText("DelScan", "1", kSepDelScan),
            "<xml>" + S(4, 3) + "<cmd>DelScan</cmd>" + S(4, 3) + "<preset>1</preset>" + S(4, 3) + "</xml>");
  // Fixed commands have no filler at all, and the list request below uses single newlines in place
  // of tabs and blanks.
  EXPECT_EQ(FixedText("OrbitStop"), "<xml><cmd>OrbitStop</cmd></xml>");
  EXPECT_STREQ(kPresetListRequest, "<xml>\n<cmd>GetPresetList</cmd>\n</xml>");
}

TEST(PtzTexts, AdvancedTable) {
  // The position in this list is the entry's index in the advanced table, so the order counts as
  // much as the spelling. It holds 40 names, and the plug-in names checked below start at 40.
  const char* names[] = {"BLCOff",   "BLCOn",     "MirrorOff", "MirrorOn",   "FreezeOff", "FreezeOn", "StepsZOff",
                         "StepsZOn", "ScreenOff", "ScreenOn",  "Min.SenOff", "Min.SenOn", "ILLOff",   "ILLOn",
                         "CamReset", "AWBOn",     "AWBOff",    "RWB",        "BWB",       "MWB",      "GWB",
                         "InitSet",  "Menu",      "Orbit",     "OrbitStop",  "ScanBegin", "ScanEnd",  "ScanOn",
                         "ScanOff",  "TrackOn",   "TrackOff",  "PathOn",     "PathOff",   "Wiper1On", "Wiper1Off",
                         "Wiper2On", "Wiper2Off", "BLCAuto",   "WDROn",      "WDROff"};
  for (int i = 0; i < kAdvanceBuiltIn; ++i) {
    EXPECT_STREQ(kAdvanceEntries[i].cmd, names[i]);
    // Three entries break the usual 6 tabs and 2 blanks: the first has 3 and 15, and ScanOn and
    // ScanOff at 27 and 28 have 7 and 2.
    const Sep want = i == 0 ? Sep{3, 15} : (i == 27 || i == 28) ? Sep{7, 2} : Sep{6, 2};
    EXPECT_EQ(CmdText(kAdvanceEntries[i].cmd, kAdvanceEntries[i].sep), Cmd(names[i], want.tabs, want.blanks)) << i;
  }
  // From 40 on, the names come in Open and Close pairs: index 57 is 17 past the start, 17 / 2 + 1
  // = 9 and odd, giving Close9. The neighbours 39 and 58 lie outside the range and give an empty
  // name.
  EXPECT_EQ(AdvancePluginName(40), "Open1");
  EXPECT_EQ(AdvancePluginName(41), "Close1");
  EXPECT_EQ(AdvancePluginName(57), "Close9");
  EXPECT_EQ(AdvancePluginName(39), "");
  EXPECT_EQ(AdvancePluginName(58), "");
}

TEST(PtzReply, GrammarTable) {
  // A reply is a count and then items, each closed by a caret. A leading s means patrol, a leading
  // o scan, a # without a letter homing, and the rest are presets. An empty item ends the reading,
  // and an item with no closing caret is dropped, so "3^1^2" yields only "1".
  struct Row {
    const char* text;
    bool ok;
    std::vector<std::string> presets;
    size_t homing, patrol, scan;
    std::vector<std::string> call, all;
  } rows[] = {
      {"3^1^2^3^", true, {"1", "2", "3"}, 0, 0, 0, {"1", "2", "3"}, {"1", "2", "3"}},
      {"2^1^2#08:00-09:00^", true, {"1", "2"}, 1, 0, 0, {"1"}, {"1", "2#08:00-09:00"}},
      {"1^s1#08:00-09:00^", true, {}, 0, 1, 0, {}, {"s1#08:00-09:00"}},
      {"1^o3#10:00-11:30^", true, {}, 0, 0, 1, {}, {"o3#10:00-11:30"}},
      {"1^1^2^3^", true, {"1"}, 0, 0, 0, {"1", "2", "3"}, {"1", "2", "3"}},
      {"5^1^^2^", true, {"1"}, 0, 0, 0, {"1"}, {"1"}},
      {"3^1^2", true, {"1"}, 0, 0, 0, {"1"}, {"1"}},
      {"-4^1^", true, {}, 0, 0, 0, {"1"}, {"1"}},
      {"99999999999999999999^7^", true, {"7"}, 0, 0, 0, {"7"}, {"7"}},
      {"no caret", false, {}, 0, 0, 0, {}, {}},
      {"", false, {}, 0, 0, 0, {}, {}},
  };
  for (const Row& r : rows) {
    PtzLists lists;
    // The seeded entry shows both outcomes: an accepted reply replaces the old presets, even with
    // an empty list, while a refused one leaves them as they were.
    lists.presets = {"kept"};
    EXPECT_EQ(ParsePtzResponse(r.text, lists), r.ok) << r.text;
    if (r.ok) {
      EXPECT_EQ(lists.presets, r.presets) << r.text;
      EXPECT_EQ(lists.homing.size(), r.homing) << r.text;
      EXPECT_EQ(lists.patrol.size(), r.patrol) << r.text;
      EXPECT_EQ(lists.scan.size(), r.scan) << r.text;
    } else {
      EXPECT_EQ(lists.presets, std::vector<std::string>{"kept"});
    }
    std::vector<std::string> call, all;
    // The combo lists do not heed the count: "1^1^2^3^" stores one preset but offers three, and
    // "-4^1^" stores none but offers one. The call list takes plain presets only; the other takes
    // timed items as well.
    PtzComboItems(r.text, call, all);
    EXPECT_EQ(call, r.call) << r.text;
    EXPECT_EQ(all, r.all) << r.text;
  }
  PtzLists lists;
  ASSERT_TRUE(ParsePtzResponse("2^1^2#08:00-09:00^", lists));
  const PtzTimedItem& h = lists.homing.at(0);
  EXPECT_EQ(h.nNo, 2);
  EXPECT_EQ(h.BeginMinutes(), 8 * 60);
  EXPECT_EQ(h.EndMinutes(), 9 * 60);
  // The stored text is the whole item with its number, while the times are also split into fields.
  EXPECT_STREQ(h.szText, "2#08:00-09:00");
  // The number is read after the letter, so s1 gives 1, and "05" is read as the decimal value 5.
  ASSERT_TRUE(ParsePtzResponse("1^s1#08:05-09:45^", lists));
  EXPECT_EQ(lists.patrol.at(0).nNo, 1);
  EXPECT_EQ(lists.patrol.at(0).nBeginMin, 5);
  EXPECT_EQ(lists.patrol.at(0).nEndMin, 45);
  EXPECT_STREQ(lists.patrol.at(0).szText, "s1#08:05-09:45");
}

TEST(PtzReply, HostileTextsStayBounded) {
  const std::string longItem(500, '7');
  PtzLists lists;
  // An overlong item is shortened, not refused: 500 digits come back as kItemTextMax characters.
  ASSERT_TRUE(ParsePtzResponse("1^" + longItem + "^", lists));
  EXPECT_EQ(lists.presets.at(0).size(), kItemTextMax);
  // The leading s sends this item to the patrol list, so the limit is also tried on a timed item's
  // fixed text field.
  ASSERT_TRUE(ParsePtzResponse("1^s" + std::string(300, '#') + "^", lists));
  EXPECT_EQ(std::string(lists.patrol.at(0).szText).size(), kItemTextMax);
  // With the count, its caret and the closing one, this reply is three bytes over the limit. It is
  // refused as a whole and the old presets stay.
  std::string huge = "1^";
  huge.append(kMaxReplyBytes, '1');
  huge += "^";
  lists.presets = {"kept"};
  EXPECT_FALSE(ParsePtzResponse(huge, lists));
  EXPECT_EQ(lists.presets.size(), 1u);
  // Garbled times read what digits there are.
  PtzTimedItem t = ParsePtzTimedItem("3#xx:-:");
  EXPECT_EQ(t.nNo, 3);
  EXPECT_EQ(t.BeginMinutes(), 0);
}

TEST(PtzTimed, ConflictsAndAddOrder) {
  // Ranges that only touch do not conflict: 09:00-10:00 may follow 08:00-09:00 directly, and the
  // next line checks the same at the front.
  EXPECT_FALSE(IsTimeConflict(9 * 60, 10 * 60, 8 * 60, 9 * 60));
  EXPECT_FALSE(IsTimeConflict(7 * 60, 8 * 60, 8 * 60, 9 * 60));
  EXPECT_TRUE(IsTimeConflict(510, 570, 480, 540));
  EXPECT_TRUE(IsTimeConflict(480, 500, 480, 540));  // same start, inside
  EXPECT_TRUE(IsTimeConflict(400, 540, 480, 540));  // same end
  EXPECT_TRUE(IsTimeConflict(400, 600, 480, 540));  // around

  // Splits minutes of the day into the item's fields, so 700 becomes 11:40. The text is set
  // separately and must be kept in step with the times by hand.
  auto item = [](int no, int b, int e, const char* text) {
    PtzTimedItem i;
    i.nNo = no;
    i.nBeginHour = b / 60, i.nBeginMin = b % 60, i.nEndHour = e / 60, i.nEndMin = e % 60;
    std::snprintf(i.szText, sizeof i.szText, "%s", text);
    return i;
  };
  // Number 3 is left out on purpose: an added homing item is expected to take the lowest free
  // number, 3, and not 5.
  std::vector<PtzTimedItem> homing = {item(1, 480, 540, "1#08:00-09:00"), item(2, 600, 660, "2#10:00-11:00"),
                                      item(4, 700, 710, "4#11:40-11:50")};
  std::vector<PtzTimedItem> patrol = {item(1, 60, 120, "s1#01:00-02:00")};
  std::vector<PtzTimedItem> scan = {item(1, 180, 240, "o1#03:00-04:00")};
  // A full list. Its ranges end at 85 minutes, far from the 900-960 tried against it, so only the
  // number of items can cause refusal 1491.
  std::vector<PtzTimedItem> eight;
  for (int i = 1; i <= 8; ++i) eight.push_back(item(i, i * 10, i * 10 + 5, "x"));

  struct Row {
    TimedKind kind;
    const std::vector<PtzTimedItem>* own;
    const std::vector<PtzTimedItem>* other;
    size_t presets;
    // A refusal of 0 means accepted, and number is then the one given to the new item; a refused
    // row expects number 0.
    int a, b, refusal, number;
    const char* conflict;
  } rows[] = {
      {TimedKind::Homing, &homing, &patrol, 0, 540, 600, 0, 3, ""},
      {TimedKind::Homing, &homing, &patrol, 0, 510, 570, 1511, 0, ""},
      {TimedKind::Homing, &homing, &patrol, 0, 600, 600, 1492, 0, ""},
      {TimedKind::Homing, &eight, &patrol, 0, 900, 960, 1491, 0, ""},
      {TimedKind::Patrol, &patrol, &scan, 1, 900, 960, 1493, 0, ""},
      {TimedKind::Patrol, &patrol, &scan, 2, 200, 230, 1494, 0, "o1#03:00-04:00"},
      {TimedKind::Patrol, &patrol, &scan, 2, 90, 100, 1511, 0, ""},
      {TimedKind::Patrol, &patrol, &scan, 2, 900, 960, 0, 2, ""},
      {TimedKind::Scan, &scan, &patrol, 0, 70, 80, 1495, 0, "s1#01:00-02:00"},
      {TimedKind::Scan, &scan, &patrol, 0, 200, 210, 1511, 0, ""},
      {TimedKind::Scan, &scan, &patrol, 0, 240, 300, 0, 2, ""},
  };
  for (const Row& r : rows) {
    // An overlap within the item's own list gives 1511 and no text. An overlap with the other list
    // gives 1494 for patrol or 1495 for scan and names the item in the way: 200-230 falls inside
    // the scan at 180-240. Patrol is refused with one preset and accepted with two. Equal begin
    // and end give 1492.
    TimedAddResult got = CheckTimedAdd(r.kind, *r.own, *r.other, r.presets, r.a, r.b);
    EXPECT_EQ(got.refusal, r.refusal) << r.a << "-" << r.b;
    EXPECT_EQ(got.number, r.number) << r.a << "-" << r.b;
    EXPECT_EQ(got.conflict, r.conflict) << r.a << "-" << r.b;
  }
}

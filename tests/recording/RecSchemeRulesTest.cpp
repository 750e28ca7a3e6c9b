// The rules of the recording strategy page without its widgets: the order
// of Add's and Modify's checks, the time spans, the overlap test between
// strategies, the devices a strategy may hold and the default strategy.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "core/Records.h"
#include "recording/RecSchemeRules.h"
#include "recording/StorageSpace.h"
#include "sys/AppPaths.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"

namespace {

using recscheme::Refusal;
using recscheme::SchemeForm;
using recscheme::TimeSpan;

// Times in forms and slots here are seconds since midnight, so 11 * H + 59 * M + 59 is 43199, or
// 11:59:59.
constexpr int H = 3600, M = 60;

// Begins with a zeroed record, so what isn't set here stays 0. The default id is empty, which
// leaves the name alone to tell such devices apart. For an NVR, channel 0 means the recorder
// itself and a higher number one of its cameras.
DevInfo Dev(const char* name, const char* id = "", int type = DEV_TYPE_IPC, int channel = 0) {
  DevInfo d = MakeZeroDevInfo();
  kavo::CopyField(d.DevName, name);
  kavo::CopyField(d.DevId, id);
  d.DevType = type;
  d.CurNVRChannel = channel;
  return d;
}

// Builds a stored slot. Its day counts one higher than a form's dayIndex: Monday is 1 in the form
// and 2 here, and "every day" is 7 there and 8 here. Mixing the two up moves a test to the wrong
// day without any error.
RecTime Slot(int span, int day, int start, int end) {
  RecTime t;
  // Clears the whole struct before the fields are set; the cast to void* tells the compiler that
  // overwriting a class type byte by byte is intended.
  std::memset(static_cast<void*>(&t), 0, sizeof t);
  t.TimeDuration = span;
  t.DayOfWeek = day;
  // The division and the remainder run left to right: 43199 gives 43199 / 3600 = 11 hours, 719 %
  // 60 = 59 minutes and 43199 % 60 = 59 seconds.
  t.StartTime = OleDate::FromTime(start / H, start / M % 60, start % 60);
  t.EndTime = OleDate::FromTime(end / H, end / M % 60, end % 60);
  return t;
}

// Switched-on stored strategies holding `members`: only those can conflict.
struct Stored {
  // Owns its strategies through raw pointers, because the checks take a list of pointers. A copy
  // of a Stored would delete them a second time, so keep it a local that isn't copied.
  std::list<RecSchemeInfo*> list;
  ~Stored() {
    for (RecSchemeInfo* s : list) delete s;
  }
  // Returns the stored object itself, so a test can switch it off or pass it as the strategy being
  // modified. The pointer is good as long as this Stored lives. Members get a name and no id; a
  // test that needs ids adds the device to lstDevInfo by hand.
  RecSchemeInfo* Add(const std::string& name, std::vector<const char*> members = {}, std::list<RecTime> slotList = {}) {
    auto* s = new RecSchemeInfo;
    kavo::CopyField(s->SchemeName, name);
    s->OnOff = 1;
    for (const char* m : members) s->lstDevInfo.push_back(Dev(m));
    s->lstRecTime = std::move(slotList);
    list.push_back(s);
    return s;
  }
};

// A switched-on form that passes every check: a name, a path, one ticked span.
SchemeForm GoodForm(const std::string& name = "Night") {
  // Fields not set here keep SchemeForm's defaults, and the tests rely on those passing too, the
  // recording time among them. The form has no members, so the overlap check can't refuse it until
  // a test adds one.
  SchemeForm f;
  f.name = name;
  f.onOff = 1;
  f.paths[0] = "/srv/rec";
  f.spans[0] = TimeSpan{true, 1, 8 * H, 12 * H};  // Monday 08:00:00-12:00:00
  return f;
}

// The expected messages are the English texts of language 1. The selection outlasts the test
// object, so TearDown puts back 0 for whatever runs next in the same process.
class RecSchemeRules : public ::testing::Test {
 protected:
  void SetUp() override { kavo::SelectLanguage(1); }
  void TearDown() override { kavo::SelectLanguage(0); }
};

// Each row breaks one rule of a form that otherwise passes; the first
// broken rule in Add's order is the one told.
TEST_F(RecSchemeRules, AddChecksInOrderAndTellsTheFirstThatFails) {
  // Must stay longer than the strategy name field, or the row that uses it would pass the length
  // check. The lambda captures it by reference, so it has to outlive the rows.
  const std::string tooLong(260, 'n');
  struct Row {
    const char* what;
    std::function<void(SchemeForm&)> change;
    std::string message;
  } rows[] = {
      {"empty name, also without paths", [](SchemeForm& f) { f.name.clear(), f.paths[0].clear(); },
       "Please enter the strategy name to add!"},
      {"name longer than the field", [&](SchemeForm& f) { f.name = tooLong; }, "The strategy name is too long!"},
      {"taken name, also with a bad duration", [](SchemeForm& f) { f.name = "Day", f.detRecTime = "9"; },
       "The strategy name already exists!"},
      {"no path", [](SchemeForm& f) { f.paths[0].clear(); }, "Please enter the storage path!"},
      {"duration 9 on a schedule strategy", [](SchemeForm& f) { f.detRecTime = "9"; },
       "Motion recording time out of range!"},
      {"empty duration", [](SchemeForm& f) { f.detRecTime.clear(); }, "Motion recording time out of range!"},
      {"duration 601", [](SchemeForm& f) { f.detRecTime = "601"; }, "Motion recording time out of range!"},
      {"span 3 starts after its end",
       [](SchemeForm& f) {
         // Index 2 is the third period, and the message counts from one. Span 0 is still ticked
         // and valid, so the refusal can come only from this span.
         f.spans[2] = TimeSpan{true, 0, 10 * H, 9 * H};
       },
       "Period 3: Wrong record time!"},
      {"no span ticked", [](SchemeForm& f) { f.spans[0].ticked = false; }, "Please set the record time!"},
      {"a member records at that time in another strategy",
       [](SchemeForm& f) {
         // The conflicting device is second on purpose: Lobby is free, so the check has to go on
         // past the first member and name Door in its message.
         f.members = {Dev("Lobby"), Dev("Door")};
       },
       "Door Record time conflict!"},
  };
  Stored stored;
  // Starts at 43200, the very second at which GoodForm's Monday span ends. Rows without Door as a
  // member aren't affected, as an overlap counts only where a device is shared.
  stored.Add("Day", {"Door"}, {Slot(1, 2, 12 * H, 18 * H)});  // Monday, touching 12:00:00
  for (const Row& r : rows) {
    SchemeForm f = GoodForm();
    r.change(f);
    recscheme::Outcome out = recscheme::CheckAdd(f, stored.list, false);
    EXPECT_EQ(out.refusal.Text(), r.message) << r.what;
    // A refusal comes with no strategy, so a caller must look at the refusal before using the
    // scheme.
    EXPECT_EQ(out.scheme, nullptr) << r.what;
  }
}

TEST_F(RecSchemeRules, AddBuildsTheStrategyTheFormDescribes) {
  Stored stored;
  stored.Add("day", {"Door"}, {Slot(1, 2, 12 * H, 18 * H)});
  SchemeForm f = GoodForm("Day");  // differs from a stored name only in case
  // One path in any of the three places is enough; the first may stay empty.
  f.paths = {"", "/srv/b", ""};
  f.spans[0] = TimeSpan{true, 1, 8 * H, 11 * H + 59 * M + 59};  // ends a second before the stored slot
  // Becomes slot 5 on day 8, every day. That includes the stored Monday, but 20:00:00 lies outside
  // 12:00 to 18:00, so sharing Door does no harm. A span of a single second is accepted.
  f.spans[4] = TimeSpan{true, 7, 20 * H, 20 * H};               // start equal to end
  f.members = {Dev("Door")};
  // 600 is the longest recording time that passes, as 601 is refused above. File length is typed
  // in minutes and stored in seconds: 20 becomes 1200.
  f.startType = 1, f.detRecTime = "600", f.preRecTime = "10", f.fileMinutes = "20", f.streamType = 1;
  f.recAudio = 1, f.onOff = 1, f.storageScheme = 0, f.recordType = 1;
  recscheme::Outcome out = recscheme::CheckAdd(f, stored.list, false);
  ASSERT_FALSE(out.refusal) << out.refusal.Text();
  const RecSchemeInfo& s = *out.scheme;
  EXPECT_STREQ(s.SchemeName, "Day");
  EXPECT_STREQ(s.StoragePath2, "/srv/b");
  EXPECT_EQ(s.StartType, 1);
  EXPECT_EQ(s.DetRecTime, 600);
  EXPECT_EQ(s.PreRecTime, 10);
  EXPECT_EQ(s.RecFileTime, 1200);
  EXPECT_EQ(s.RecStreamType, 1);
  EXPECT_EQ(s.RecAudio, 1);
  EXPECT_EQ(s.OnOff, 1);
  EXPECT_EQ(s.StorageScheme, 0);
  EXPECT_EQ(s.ReccordType, 1);
  EXPECT_EQ(s.SaveDate, 0);
  // Two of the form's spans are ticked, and just those become slots, in span order.
  ASSERT_EQ(s.lstRecTime.size(), 2u);
  EXPECT_EQ(s.lstRecTime.front().TimeDuration, 1);
  EXPECT_EQ(s.lstRecTime.front().DayOfWeek, 2);
  EXPECT_EQ(s.lstRecTime.back().TimeDuration, 5);
  EXPECT_EQ(s.lstRecTime.back().DayOfWeek, 8);
  ASSERT_EQ(s.lstDevInfo.size(), 1u);

  // A cloud login records the sub stream whatever the form says.
  EXPECT_EQ(recscheme::CheckAdd(f, stored.list, true).scheme->RecStreamType, 0);
}

TEST_F(RecSchemeRules, ModifyChecksInOrder) {
  Stored stored;
  // The default strategy covers every day from 00:00 to 23:00 and holds Door, so it meets
  // GoodForm's Monday span as soon as a form takes Door as a member.
  RecSchemeInfo* def = stored.Add(recscheme::DefaultSchemeName(), {"Door"}, {Slot(1, 8, 0, 23 * H)});
  RecSchemeInfo* night = stored.Add("Night", {"Door"}, {Slot(1, 2, 8 * H, 12 * H)});
  stored.Add("Day", {"Door"}, {Slot(1, 3, 8 * H, 12 * H)});
  struct Row {
    const char* what;
    // Points into the stored list, or is null when no strategy is selected. The entry it points to
    // is left out of the comparisons: GoodForm is called "Night" like the stored one, yet the
    // later rows get past the name check.
    const RecSchemeInfo* current;
    std::function<void(SchemeForm&)> change;
    std::string message;
  } rows[] = {
      {"nothing shown", nullptr, [](SchemeForm&) {}, "Please select a recording strategy in the list on the left."},
      {"empty name", night, [](SchemeForm& f) { f.name.clear(); }, "Please enter the strategy name to modify!"},
      {"renaming the default strategy", def, [](SchemeForm& f) { f.name = "Other"; },
       "Not allowed to modify default strategy name!"},
      {"no path", night, [](SchemeForm& f) { f.paths[0].clear(); }, "Please enter the storage path"},
      {"duration out of range", night, [](SchemeForm& f) { f.detRecTime = "5"; }, "Motion recording time out of range"},
      {"another strategy's name", night, [](SchemeForm& f) { f.name = "Day"; }, "The strategy name already exists!"},
      {"span after its end", night,
       [](SchemeForm& f) {
         // One second the wrong way round is enough for a refusal. Index 6 is reported as period
         // 7.
         f.spans[6] = TimeSpan{true, 0, 2, 1};
       },
       "Period 7: Wrong record time!"},
      {"the device records every day in the default strategy", night, [](SchemeForm& f) { f.members = {Dev("Door")}; },
       "Door Record time conflict!"},
  };
  for (const Row& r : rows) {
    SchemeForm f = GoodForm();
    r.change(f);
    EXPECT_EQ(recscheme::CheckModify(f, r.current, stored.list, false).refusal.Text(), r.message) << r.what;
  }

  // The default strategy keeps its name; its own stored slotList are left out of the test.
  SchemeForm f = GoodForm(recscheme::DefaultSchemeName());
  f.members = {Dev("Door")};
  // dayIndex 2 is stored day 3, the day of Day's slot, while Night's is day 2. The refusal
  // therefore comes from Day alone.
  f.spans[0] = TimeSpan{true, 2, 8 * H, 12 * H};  // Tuesday: Day's slot
  EXPECT_EQ(recscheme::CheckModify(f, def, stored.list, false).refusal.Text(), "Door Record time conflict!");
  // dayIndex 4 is day 5. The default's own every-day slot would still cover it, so passing here
  // proves that a strategy isn't compared with itself.
  f.spans[0].dayIndex = 4;  // Thursday: nobody else's
  EXPECT_FALSE(recscheme::CheckModify(f, def, stored.list, false).refusal);
}

// Both ends of a slot belong to it. Two slots meet when each starts no later than the other ends
// and the days are equal or one of them is 8. Ending at 43200 meets a start at 43200; ending at
// 43199 doesn't.
TEST_F(RecSchemeRules, SlotsOverlapWhenTheyShareADayAndASecond) {
  struct Row {
    int dayA, startA, endA, dayB, startB, endB;
    bool conflict;
  } rows[] = {
      {2, 8 * H, 12 * H, 2, 12 * H, 18 * H, true},                 // touching at 12:00:00
      {2, 8 * H, 11 * H + 59 * M + 59, 2, 12 * H, 18 * H, false},  // a second apart
      {2, 12 * H, 18 * H, 2, 8 * H, 12 * H, true},                 // the other way round
      {2, 9 * H, 10 * H, 2, 8 * H, 12 * H, true},                  // B holds A
      {2, 8 * H, 12 * H, 2, 9 * H, 10 * H, true},                  // A holds B
      {2, 8 * H, 12 * H, 3, 8 * H, 12 * H, false},                 // other days
      {8, 8 * H, 12 * H, 5, 10 * H, 11 * H, true},                 // every day meets any day
      {4, 8 * H, 12 * H, 8, 11 * H, 13 * H, true},
      {8, 8 * H, 12 * H, 8, 13 * H, 14 * H, false},  // every day, apart
  };
  for (const Row& r : rows) {
    RecSchemeInfo a, b;
    // The first slot covers day 1 from second 0 to 1 and meets none of the B slots, which start at
    // 08:00 or later. A search that stopped after the first slot would miss the conflicts.
    a.lstRecTime = {Slot(1, 1, 0, 1), Slot(2, r.dayA, r.startA, r.endA)};
    b.lstRecTime = {Slot(1, r.dayB, r.startB, r.endB)};
    // The function returns -1 for a conflict and 0 for none, so its result can't be read as a
    // plain yes or no. It compares times alone: neither strategy has a device here.
    EXPECT_EQ(recscheme::IsRecTimeConflict(a, b), r.conflict ? -1 : 0)
        << r.dayA << " " << r.startA << "-" << r.endA << " vs " << r.dayB << " " << r.startB << "-" << r.endB;
  }
}

TEST_F(RecSchemeRules, SharedDevicesMayRecordOnOtherDaysAndConflictsLookOnlyAtNames) {
  Stored stored;
  stored.Add("Mon", {"Door"}, {Slot(1, 2, 0, 23 * H)});
  stored.Add("Daily", {"Gate"}, {Slot(1, 8, 0, 23 * H)});
  SchemeForm f = GoodForm();
  f.spans[0] = TimeSpan{true, 2, 0, 23 * H};  // Tuesday
  f.members = {Dev("Door")};
  EXPECT_FALSE(recscheme::CheckAdd(f, stored.list, false).refusal);
  // The stored Gate has no id. With an id on one side only, the name decides, so this counts as
  // the same device.
  f.members = {Dev("Door"), Dev("Gate", "another-id")};
  EXPECT_EQ(recscheme::CheckAdd(f, stored.list, false).refusal.Text(), "Gate Record time conflict!");
  f.members.clear();  // a strategy may hold no devices
  EXPECT_FALSE(recscheme::CheckAdd(f, stored.list, false).refusal);
}

// Devices that share a name are different devices where both have an id:
// their strategies do not conflict; the same device (its id) does.
TEST_F(RecSchemeRules, MembersOfOneNameConflictOnlyWhenTheyAreOneDevice) {
  Stored stored;
  // Stored without members at first, because Add can't give a device its id; the next line puts in
  // a Door that has one.
  stored.Add("Daily", {}, {Slot(1, 8, 0, 23 * H)});
  stored.list.back()->lstDevInfo.push_back(Dev("Door", "door-1"));
  SchemeForm f = GoodForm();
  f.spans[0] = TimeSpan{true, 2, 0, 23 * H};
  f.members = {Dev("Door", "door-2")};
  EXPECT_FALSE(recscheme::CheckAdd(f, stored.list, false).refusal) << "another camera of that name";
  f.members = {Dev("Door", "door-1")};
  EXPECT_EQ(recscheme::CheckAdd(f, stored.list, false).refusal.Text(), "Door Record time conflict!");
}

// A switched-off strategy records nothing: it conflicts with nothing,
// stored or being saved, in Add and in Modify alike.
TEST_F(RecSchemeRules, ASwitchedOffStrategyConflictsWithNothing) {
  struct Row {
    const char* what;
    bool storedOn, formOn, conflict;
  } rows[] = {
      {"both on", true, true, true},
      {"the stored one off", false, true, false},
      {"the saved one off", true, false, false},
      {"both off", false, false, false},
  };
  for (const Row& r : rows) {
    Stored stored;
    RecSchemeInfo* def = stored.Add(recscheme::DefaultSchemeName(), {"Door"}, {Slot(1, 8, 0, 23 * H)});
    def->OnOff = r.storedOn ? 1 : 0;
    // Lies on Monday while the form asks for Wednesday, so this strategy can't cause a refusal,
    // and the result depends on the default strategy's switch and the form's own.
    RecSchemeInfo* day = stored.Add("Day", {"Door"}, {Slot(1, 2, 8 * H, 12 * H)});
    SchemeForm f = GoodForm("Day");
    f.onOff = r.formOn ? 1 : 0;
    f.spans[0].dayIndex = 3;  // Wednesday: only the default's every day meets it
    f.members = {Dev("Door")};
    const auto told = [](const Refusal& refusal) { return refusal ? refusal.Text() : std::string("saved"); };
    const std::string expected = r.conflict ? "Door Record time conflict!" : "saved";
    EXPECT_EQ(told(recscheme::CheckModify(f, day, stored.list, false).refusal), expected) << "modify, " << r.what;
    // Adding needs a free name, since "Day" is taken. From here on the stored Day counts as
    // another strategy, but its Monday slot still doesn't meet Wednesday.
    f.name = "Night";
    EXPECT_EQ(told(recscheme::CheckAdd(f, stored.list, false).refusal), expected) << "add, " << r.what;
  }
}

// The default strategy's button switches a stored strategy on: it may not
// then record a camera a running strategy records at the same time.
TEST_F(RecSchemeRules, SwitchingAStrategyOnIsRefusedWhereItWouldRecordWhatAnotherRecords) {
  struct Row {
    const char* what;
    bool otherOn;
    int otherStart, otherEnd;
    const char* told;
  } rows[] = {
      {"overlapping a running one", true, 8 * H, 12 * H, "Door Record time conflict!"},
      {"overlapping an off one", false, 8 * H, 12 * H, "on"},
  };
  for (const Row& r : rows) {
    Stored stored;
    RecSchemeInfo* def = stored.Add(recscheme::DefaultSchemeName(), {"Door"}, {Slot(1, 8, 0, 23 * H)});
    // The strategy is still off when it is checked, as it would be before the switch. The first
    // row expects a refusal all the same, so its own off state must not excuse it.
    def->OnOff = 0;
    RecSchemeInfo* day = stored.Add("Day", {"Door"}, {Slot(1, 8, r.otherStart, r.otherEnd)});
    day->OnOff = r.otherOn ? 1 : 0;
    // The list contains def too. The second row expects no refusal, so its own slot doesn't stand
    // in its way.
    const Refusal refused = recscheme::CheckSwitchOn(*def, stored.list);
    EXPECT_EQ(refused ? refused.Text() : std::string("on"), r.told) << r.what;
  }
}

TEST_F(RecSchemeRules, SpansShowTheSlotsNumberedOneToSeven) {
  // Numbers 0 and 8 lie outside the seven spans and are dropped. Span 3 occurs twice, to show
  // which of the two slots is kept.
  std::list<RecTime> slotList = {Slot(0, 2, 1, 2), Slot(3, 4, 8 * H, 9 * H), Slot(8, 2, 1, 2),
                                 Slot(3, 8, 10 * H, 11 * H)};
  const recscheme::TimeSpans spans = recscheme::SpansOfSlots(slotList);
  for (int i = 0; i < recscheme::kSpanCount; ++i) {
    EXPECT_EQ(spans[size_t(i)].ticked, i == 2) << i;
    if (i != 2) {
      EXPECT_EQ(spans[size_t(i)].dayIndex, 0);
      EXPECT_EQ(spans[size_t(i)].start, 0);
      // An unticked span is set to the whole day, 0 to 86399, and to dayIndex 0.
      EXPECT_EQ(spans[size_t(i)].end, 23 * H + 59 * M + 59) << "reset";
    }
  }
  // Stored day 8 becomes dayIndex 7. The earlier slot of span 3 would have given 3.
  EXPECT_EQ(spans[2].dayIndex, 7) << "the later slot of span 3 wins";
  EXPECT_EQ(spans[2].start, 10 * H);
  EXPECT_EQ(spans[2].end, 11 * H);

  // Collected again, the slotList outside 1 to 7 are gone.
  std::list<RecTime> again;
  // The result is a refusal, so false means success; the slots themselves are added to the list
  // passed in.
  ASSERT_FALSE(recscheme::CollectSlots(spans, again));
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again.front().TimeDuration, 3);
  EXPECT_EQ(again.front().DayOfWeek, 8);
}

TEST_F(RecSchemeRules, DevicesAStrategyCanHoldAndTheirTexts) {
  struct Row {
    DevInfo dev;
    bool listable;
    std::string text;
  } rows[] = {
      {Dev("Door", "id1", DEV_TYPE_IPC), true, "Door"},
      {Dev("Box", "id2", DEV_TYPE_DVS), true, "Box"},
      {Dev("Wall", "id3", DEV_TYPE_DECODER), false, "Wall"},
      {Dev("Wall5", "id4", 5), false, "Wall5"},
      {Dev("Relay", "id5", DEV_TYPE_VSS), true, "Relay"},
      {Dev("Store", "NVR01", DEV_TYPE_NVR, 0), false, "Store"},
      // A channel under its recorder's name, as the device tree shows it;
      // the id stands in for a recorder the list does not hold.
      {Dev("Door", "NVR01", DEV_TYPE_NVR, 2), true, "Store-Door"},
      {Dev("Gate", "NVR02", DEV_TYPE_NVR, 1), true, "NVR02-Gate"},
  };
  // Holds the recorder record of NVR01 but none for NVR02. A channel's text finds its recorder by
  // the shared id, which gives "Store-Door", and falls back on the id itself for "NVR02-Gate".
  const DevInfoList listed = {Dev("Store", "NVR01", DEV_TYPE_NVR, 0), Dev("Door", "NVR01", DEV_TYPE_NVR, 2)};
  for (const Row& r : rows) {
    EXPECT_EQ(recscheme::IsListableDevice(r.dev), r.listable) << r.text;
    EXPECT_EQ(recscheme::DevItemText(r.dev, listed), r.text);
  }
  // A member is found by name and id; an NVR's own record never stands for it.
  DevInfoList devices = {Dev("Door", "NVR01", DEV_TYPE_NVR, 0), Dev("Door", "NVR01", DEV_TYPE_NVR, 1),
                         Dev("Door", "cam")};
  // The first record matches in name and id but has channel 0, so the search moves on to the
  // second. Comparing addresses shows that the result points into the list and isn't a copy.
  EXPECT_EQ(recscheme::FindMemberRecord(devices, "Door", "NVR01"), &*std::next(devices.begin()));
  EXPECT_EQ(recscheme::FindMemberRecord(devices, "Door", "cam"), &devices.back());
  EXPECT_EQ(recscheme::FindMemberRecord(devices, "Door", "gone"), nullptr);
}

TEST_F(RecSchemeRules, NumbersAreTheLeadingDigits) {
  // Nothing is skipped before the digits, so " 5" gives 0, unlike atoi. A number too large for an
  // int stops at 2147483647 instead of wrapping round.
  const std::map<std::string, int> cases = {
      {"60", 60}, {"", 0}, {"9", 9}, {"12abc", 12}, {"abc", 0}, {" 5", 0}, {"99999999999999", 2147483647}};
  for (const auto& [text, n] : cases) EXPECT_EQ(recscheme::LeadingNumber(text), n) << text;
}

TEST_F(RecSchemeRules, FiveWholeGibibytesMakeAStoragePath) {
  // 5368709120 bytes. The shift needs the 64-bit constant, as the value doesn't fit in a 32-bit
  // int.
  const uint64_t five = 5ull << 30;
  EXPECT_TRUE(recscheme::IsSpaceEnough(five));
  EXPECT_FALSE(recscheme::IsSpaceEnough(five - 1));
  EXPECT_FALSE(recscheme::IsSpaceEnough(std::nullopt)) << "a volume that cannot be read";

  const std::map<std::string, std::optional<uint64_t>> space = {{"/data", five - 1},      {"/media/op/usb", five},
                                                                {"/mnt/a", std::nullopt}, {"/mnt/b", 6 * five},
                                                                {"/mnt/c", five},         {"/mnt/d", 9 * five}};
  // Uses at(), which throws for a path not in the map, so asking about a folder that isn't a
  // candidate fails the test.
  const auto provider = [&](const std::string& p) { return space.at(p); };
  const std::vector<std::string> candidates = {"/data", "/media/op/usb", "/mnt/a", "/mnt/b", "/mnt/c", "/mnt/d"};
  // Candidates are taken in their given order until the three path fields are filled. /mnt/d has
  // the most room but comes fourth among those that qualify, so it is left out.
  EXPECT_EQ(recscheme::ChooseStoragePaths(candidates, provider),
            (std::vector<std::string>{"/media/op/usb", "/mnt/b", "/mnt/c"}));
  EXPECT_TRUE(recscheme::ChooseStoragePaths({"/data", "/mnt/a"}, provider).empty());

  // The real volume of the data folder can be read.
  const std::vector<std::string> real = recscheme::DefaultStorageCandidates();
  // Has to stop the test when it fails, because front() on an empty vector is undefined.
  ASSERT_FALSE(real.empty());
  EXPECT_TRUE(CStatvfsSpace().FreeBytes(real.front()).has_value()) << real.front();
}

// Paths are GBK; the folders on disk are UTF-8.
TEST_F(RecSchemeRules, SameFolderComparesCanonicalPathsWithTheirCase) {
  const std::string root = kavo::DataDir() + "folders";
  // Makes sub as well, so that the path through "sub/.." leads over a folder that exists.
  std::filesystem::create_directories(std::filesystem::u8path(root + "/录像/sub"));
  std::filesystem::create_directories(root + "/Rec");
  std::filesystem::create_directory_symlink(root + "/Rec", root + "/link");
  // The comparison gets the GBK form while the folder was made under its UTF-8 name, so it has to
  // convert before it looks at the disk.
  const std::string chinese = kavo::Utf8ToGbk(root + "/录像");
  struct {
    std::string a, b;
    bool same;
  } rows[] = {
      {chinese, chinese + "/", true},        {chinese, chinese + "/sub/..", true},  {chinese, chinese + "/sub", false},
      {root + "/Rec", root + "/rec", false}, {root + "/Rec", root + "/link", true}, {root + "/Rec", "", false},
  };
  for (const auto& r : rows) EXPECT_EQ(recscheme::SameFolder(r.a, r.b), r.same) << r.a << " " << r.b;
}

TEST_F(RecSchemeRules, TheDefaultStrategyHoldsEveryListableDevice) {
  const DevInfoList devices = {Dev("Door"), Dev("Wall", "", DEV_TYPE_DECODER), Dev("Store", "N1", DEV_TYPE_NVR, 0),
                               Dev("Ch1", "N1", DEV_TYPE_NVR, 1)};
  for (bool cloud : {false, true}) {
    // With two paths given, the third field stays an empty string. The strategy starts switched
    // off, so it records nothing until someone turns it on.
    auto s = recscheme::BuildDefaultScheme(devices, cloud, {"/a", "/b"});
    EXPECT_STREQ(s->SchemeName, "Default Strategy");
    EXPECT_TRUE(recscheme::IsDefaultScheme(s.get()));
    EXPECT_STREQ(s->StoragePath1, "/a");
    EXPECT_STREQ(s->StoragePath2, "/b");
    EXPECT_STREQ(s->StoragePath3, "");
    EXPECT_EQ(s->SaveDate, 0);
    EXPECT_EQ(s->StorageScheme, 1);
    EXPECT_EQ(s->OnOff, 0);
    EXPECT_EQ(s->PreRecTime, 5);
    EXPECT_EQ(s->RecFileTime, 1800);
    EXPECT_EQ(s->RecAudio, 0);
    // As in CheckAdd, a cloud login gets the sub stream, 0.
    EXPECT_EQ(s->RecStreamType, cloud ? 0 : 1);
    EXPECT_EQ(s->StartType, 0);
    EXPECT_EQ(s->DetRecTime, 60);
    EXPECT_EQ(s->ReccordType, 0);
    ASSERT_EQ(s->lstRecTime.size(), 1u);
    const RecTime& t = s->lstRecTime.front();
    EXPECT_EQ(t.TimeDuration, 1);
    EXPECT_EQ(t.DayOfWeek, 8);
    EXPECT_EQ(recscheme::SecondOfDay(t.StartTime), 0);
    // 86399, the last second of the day. Since the end belongs to the slot, the day is covered
    // without a gap.
    EXPECT_EQ(recscheme::SecondOfDay(t.EndTime), 23 * H + 59 * M + 59);
    std::vector<std::string> names;
    for (const DevInfo& d : s->lstDevInfo) names.push_back(d.DevName);
    // The decoder and the recorder's own record are left out; the recorder's channel stays, and
    // the order of the device list is kept.
    EXPECT_EQ(names, (std::vector<std::string>{"Door", "Ch1"}));
  }
  // The same name in both languages.
  kavo::SelectLanguage(0);
  // The name must not change with the language: CheckModify compares the typed name with it, and a
  // translated one would make the stored default look renamed.
  EXPECT_EQ(recscheme::DefaultSchemeName(), "Default Strategy");
}

}  // namespace

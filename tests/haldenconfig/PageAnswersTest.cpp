// The pages' answer readers over seeds from nvrsim's own texts and their
// mutations (the same body the libFuzzer target runs).
#include <gtest/gtest.h>

#include "haldenconfig/PageAnswers.h"
#include "tests/support/FuzzMutations.h"
#include "tools/nvrsim/NvrState.h"

// Declared by hand, so the signature must stay the same as the definition's or the test won't
// link.
int HaldenPageAnswersFuzz(const uint8_t* data, size_t size);

namespace {

TEST(PageAnswersFuzzEntry, SurvivesRecorderTextsAndTheirMutations) {
  const NvrState state = DefaultNvrState(4, "admin", "pw");
  // The last two seeds aim at limits: the smallest 32-bit day, an hour too large for 32 bits, a
  // schedule of 600 characters and an element nested where a plain one is expected.
  const std::vector<std::string> seeds = {
      RecordText(state),
      StorageText(state),
      StoragePolicyText(state),
      MaintainText(state),
      "<R Enable=\"0\" Day=\"-2147483648\" Time=\"99999999999:-1\"/>",
      "<R><D ID=\"1\" Schedule=\"" + std::string(600, '2') + "\"/><D><x/></D></R>",
  };
  auto run = [](const std::string& input) {
    HaldenPageAnswersFuzz(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  };
  // The seeds run unchanged first, so a failure on a plain text shows up before any mutation is
  // involved.
  for (const std::string& s : seeds) run(s);
  kavo::test::RunMutatedSeeds(seeds, 3600, 20000, run, "<>/=\"012 \r\n");
  // The readers' results are not checked; getting here without a crash is the whole test.
  SUCCEED();
}

TEST(PageAnswersTest, RecorderTextsReadBackAsTheStateHoldsThem) {
  NvrState state = DefaultNvrState(3, "admin", "pw");
  // The rule is set before MaintainText builds the answer from the state, further down.
  state.rebootEnable = 1;
  state.rebootDay = 8;
  state.rebootHour = 23;
  state.rebootMinute = 59;
  std::vector<halden::_RecordInfo> records;
  ASSERT_TRUE(halden::ParseRecordAnswer(RecordText(state), records));
  ASSERT_EQ(records.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(records[i].ID, i);
    EXPECT_EQ(records[i].Schedule, state.schedules[i]);
  }
  std::vector<halden::DiskRow> rows;
  ASSERT_TRUE(halden::ParseDiskAnswer(StorageText(state), rows));
  ASSERT_EQ(rows.size(), state.disks.size());
  EXPECT_EQ(rows[1].name, state.disks[1].devName);
  EXPECT_EQ(rows[1].disk.nVerifyMark, state.disks[1].verifyMark);
  halden::RebootRule rule;
  ASSERT_TRUE(halden::ParseRebootRule(MaintainText(state), rule));
  // Enable 1 with Day 8 reads back as entry 0, the same pairing the page uses when it sends the
  // rule.
  EXPECT_EQ(rule.entry, 0);
  EXPECT_TRUE(rule.hasTime);
  // Hour and minute are compared as one number, 23 * 60 + 59 = 1439.
  EXPECT_EQ(rule.hour * 60 + rule.minute, 23 * 60 + 59);
  EXPECT_FALSE(halden::ParseRecordAnswer("not xml", records));
}

}  // namespace

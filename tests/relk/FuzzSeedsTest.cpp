// The frame parser's fuzz entry over hand-made streams and many
// deterministic mutations of them, so every build runs it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/relk/RelkRecordWire.h"
#include "sdk/relk/RelkWire.h"
#include "tests/support/FuzzMutations.h"

// This is the entry libFuzzer calls, here linked in as a plain function. Its checks trap instead
// of returning an error, so a broken rule ends the whole test process.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using kavo::relk::EncodeFrame;
using kavo::relk::PutInt32;

// Each seed starts with the byte that sets the chunk size, 1 + byte % 64: \x3f feeds 64 bytes at a
// time, \x01 only 2. The entry strips that byte, and the frames follow.
std::vector<std::string> Seeds() {
  std::string list;
  PutInt32(list, 0);
  PutInt32(list, 2);
  list.append(2 * 360, 'i');
  std::string lying;
  PutInt32(lying, 0);
  // A count of 4096 with no items behind it, in a body of 8 bytes. Were it accepted with that
  // count, CheckBody's size comparison would trap.
  PutInt32(lying, 4096);
  std::string av(40, 'k');
  av[39] = 0;
  av.append(8 + 4 + 16, '\0');
  av += "frame";
  std::string huge = EncodeFrame(9, 0, nullptr, 0);
  // The body length sits in bytes 4 to 7, low byte first, so this header claims 0x7fffffff bytes
  // and brings none.
  huge[4] = '\xff', huge[5] = '\xff', huge[6] = '\xff', huge[7] = '\x7f';
  // A day replay's first frame with both parameter blocks, one whose flags
  // claim blocks it lacks, and a search answer with its file list.
  kavo::relk::DateDataHead dayHead{};
  dayHead.nFlags = kavo::relk::kDateHasVideo | kavo::relk::kDateHasAudio;
  std::string day = kavo::relk::BodyOf(dayHead) + std::string(sizeof(_VIDEO_PARAM) + sizeof(_AUDIO_PARAM), '\0') +
                    "nal";
  std::string shortDay = kavo::relk::BodyOf(dayHead) + "nal";
  kavo::relk::SearchAnswerHead searchHead{};
  searchHead.nCount = 2;
  // Two entries, each closed by a bar, to agree with nCount.
  std::string search = kavo::relk::BodyOf(searchHead) + "/r/a.avi?10|/r/b.avi?20|";
  kavo::relk::ReplayDataHead replayHead{};
  std::string replay = kavo::relk::BodyOf(replayHead) + "frame";
  return {
      std::string("\x09") + EncodeFrame(kavo::relk::kReplayDateData, 0, day) +
          EncodeFrame(kavo::relk::kReplayDateData, 0, shortDay),
      std::string("\x11") + EncodeFrame(9046, 0, search) + EncodeFrame(kavo::relk::kReplayData, 0, replay) +
          EncodeFrame(kavo::relk::kDloadData, 0, replay),
      std::string("\x07") + EncodeFrame(7, 1, list),
      std::string("\x01") + EncodeFrame(7, 1, lying) + EncodeFrame(4, 0, nullptr, 0),
      std::string("\x3f") + EncodeFrame(9, 0, av) + EncodeFrame(9, 0, av),
      std::string("\x05") + huge,
      std::string("\x02") + "RRLK but not a frame",
      std::string("\x10") + EncodeFrame(9038, 3, std::string(52, 'r')),
      // A request relayed by a server, and one that claims to carry a login.
      std::string("\x0c") +
          EncodeFrame(kavo::relk::kForwarded, 5, kavo::relk::EncodeForwarded(1, 9038, std::string(52, 'f'))) +
          EncodeFrame(kavo::relk::kForwarded, 6, kavo::relk::EncodeForwarded(0, kavo::relk::kLogin, "x")),
  };
}

TEST(RelkFuzzEntry, SurvivesSeedsAndTheirMutations) {
  const std::vector<std::string> seeds = Seeds();
  for (const std::string& s : seeds) LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  // The token's length of 10 is spelled out because it holds zero bytes; built from the literal
  // alone it would end after \x01, at 5 bytes.
  kavo::test::RunMutatedSeeds(
      seeds, 2024, 20000,
      [](const std::string& input) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
      },
      std::string("RRLK\x01\x00\x07\x00\x09\x00", 10));
  // Getting this far is the pass, as no check trapped.
  SUCCEED();
}

TEST(RelkFrames, ArriveWholeWhateverTheCuts) {
  std::string stream = EncodeFrame(1, 7, std::string(32, 'p')) + EncodeFrame(9040, 9, std::string(860, 'a'));
  // Cuts of 1, 8, 15 and so on up to 43 bytes split headers and bodies at different places.
  for (size_t cut = 1; cut < 50; cut += 7) {
    kavo::relk::RelkFrameParser parser;
    std::vector<kavo::relk::RelkFrame> frames;
    kavo::relk::RelkFrame f;
    for (size_t at = 0; at < stream.size(); at += cut) {
      ASSERT_TRUE(parser.Feed(stream.data() + at, std::min(cut, stream.size() - at)));
      while (parser.Next(f)) frames.push_back(f);
    }
    // Must be an ASSERT: the lines below index both frames.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].type, 1);
    EXPECT_EQ(frames[0].id, 7u);
    EXPECT_EQ(frames[1].type, 9040);
    EXPECT_EQ(frames[1].body.size(), 860u);
  }
  kavo::relk::RelkFrameParser tooLong;
  std::string header = EncodeFrame(9, 0, nullptr, 0);
  header[6] = '\x40';  // 4 MiB
  // The header alone is refused, before a single body byte arrives.
  EXPECT_FALSE(tooLong.Feed(header.data(), header.size()));
}

}  // namespace

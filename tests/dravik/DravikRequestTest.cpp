// Configuration requests and their answers over loopback: the answer word
// with its refusal flag, the system-control forms of GetConfig, results that
// are never above 0, callbacks on one thread in arrival order, and the
// barrier when a callback is removed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "sys/PeerStop.h"
#include "tests/dravik/DravikTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/nvrsim/NvrState.h"

using namespace dravik_test;

namespace {

// Bit 24, just above the 24-bit command number: a refused 2520 arrives as 2520 | 0x01000000 =
// 16779736. WaitForAnswer masks the flag off, so it counts refused and accepted answers alike and
// the tests compare the whole word afterwards.
constexpr int kRefused = 0x01000000;

// Differs from kGeneralGood in Language, Transparency, DevID and Resolution, so the recorder's
// state shows which of the two texts was applied.
const std::string kGeneralBad =
    "<GeneralConfig\r\nLanguage=\"7\"\r\nTransparency=\"0\"\r\nDevID=\"1\"\r\nResolution=\"1024*768\"\r\nGuideEnable="
    "\"0\"\n/>";
const std::string kGeneralGood =
    "<GeneralConfig\r\nLanguage=\"2\"\r\nTransparency=\"1\"\r\nDevID=\"27\"\r\nResolution=\"1280*1024\"\r\nGuideEnable="
    "\"0\"\n/>";

}  // namespace

// Sends four requests without waiting in between and waits only for the last. Answers come in the
// order sent, so once 4242 is in, the other three are logged too.
TEST(DravikRequest, GetAndSetAnswersCarryTheCommandAndTheRefusalFlag) {
  Bench bench;
  int h = bench.Login();
  ASSERT_GT(h, 0);
  ASSERT_EQ(bench.sdk->GetConfig(h, 2500), 0);
  // The 0 says only that the request went out; the refusal comes later, in the answer word.
  ASSERT_EQ(bench.sdk->SetConfig(h, 2520, kGeneralBad.c_str(), int(kGeneralBad.size())), 0);
  ASSERT_EQ(bench.sdk->SetConfig(h, 2520, kGeneralGood.c_str(), int(kGeneralGood.size())), 0);
  ASSERT_EQ(bench.sdk->GetConfig(h, 4242), 0) << "a command the recorder does not know is still sent";
  ASSERT_TRUE(bench.log.WaitForAnswer(4242));
  std::vector<Callback> answers = bench.log.Answers();
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0].value, 2500);
  // The Get went out before both sets, so it must show the default state, built here with the same
  // 4 channels, user and password as SimOptions.
  EXPECT_EQ(answers[0].text, GeneralText(DefaultNvrState(4, "admin", kPassword)));
  EXPECT_EQ(answers[1].value, 2520 | kRefused);
  EXPECT_EQ(answers[2].value, 2520);
  EXPECT_EQ(answers[3].value, 4242 | kRefused);
  for (const Callback& a : answers) EXPECT_EQ(a.handle, h);
  NvrState s = bench.sim->State();
  EXPECT_EQ(s.language, "2");
  EXPECT_EQ(s.devId, "27");
  EXPECT_EQ(s.resolution, "1280*1024");
}

TEST(DravikRequest, ASetLimitedByItsLengthSendsNoMoreThanThat) {
  Bench bench;
  int h = bench.Login();
  ASSERT_GT(h, 0);
  // The buffer runs on past the length handed to SetConfig, so an SDK that went by the terminating
  // zero would send the tail as well.
  std::string padded = kGeneralGood + "garbage after the text";
  ASSERT_EQ(bench.sdk->SetConfig(h, 2520, padded.c_str(), int(kGeneralGood.size())), 0);
  ASSERT_TRUE(bench.log.WaitForAnswer(2520));
  EXPECT_EQ(bench.log.Answers()[0].value, 2520);
  EXPECT_EQ(bench.sim->Requests().back().text, kGeneralGood);
}

TEST(DravikRequest, GetConfigOfSystemCommandsAsksWhatSystemControlAsks) {
  Bench bench;
  int h = bench.Login();
  ASSERT_GT(h, 0);
  // Each command is asked twice, by GetConfig and by SystemControl, and both the requests the
  // recorder saw and the answers must match. Clearing the log before each call makes Answers()[0]
  // the answer to that call.
  for (int command : {3000, 3020, 3500}) {
    bench.log.Clear();
    ASSERT_EQ(bench.sdk->GetConfig(h, command), 0);
    ASSERT_TRUE(bench.log.WaitForAnswer(command));
    std::string viaGet = bench.log.Answers()[0].text;
    // Taken before SystemControl sends its own request, which then becomes the last one recorded.
    NvrRequest asked = bench.sim->Requests().back();
    bench.log.Clear();
    // 3500 is asked with a single space, the other two with RESPONSE_PARAM; GetConfig has to
    // choose the same text by itself.
    ASSERT_EQ(bench.sdk->SystemControl(h, command, command == 3500 ? " " : "RESPONSE_PARAM"), 0);
    ASSERT_TRUE(bench.log.WaitForAnswer(command));
    NvrRequest control = bench.sim->Requests().back();
    EXPECT_EQ(asked.type, control.type) << command;
    EXPECT_EQ(asked.text, control.text) << command;
    EXPECT_EQ(viaGet, bench.log.Answers()[0].text) << command;
    EXPECT_EQ(bench.log.Answers()[0].value, command) << "answered, not refused";
  }
  std::string info = bench.log.Answers()[0].text;
  bench.log.Clear();
  // The loop ended on 3500, so the 3000 answer is fetched anew.
  ASSERT_EQ(bench.sdk->GetConfig(h, 3000), 0);
  ASSERT_TRUE(bench.log.WaitForAnswer(3000));
  info = bench.log.Answers()[0].text;
  // The name must start before position 236, which leaves at least 20 characters for it and the
  // start of its value. A missing name fails as well, since npos is far larger.
  EXPECT_LT(info.find("SoftwareVersion"), 256u - 20) << "the version lies in the first 256 characters";
}

TEST(DravikRequest, NoCallEverReturnsAValueAboveZero) {
  Bench bench;
  int h = bench.Login();
  ASSERT_GT(h, 0);
  // 204800 characters, over the SDK's limit: the exact code is checked after the loop.
  std::string tooLong(200 * 1024, 'x');
  std::string file = kavo::test::MakeTempDir("calls") + "none.cfg";
  // The live handle, one that no login returned, zero and a negative one.
  for (int handle : {h, h + 100, 0, -1}) {
    // A braced list is evaluated from left to right, so the calls run in this order and the index
    // in a failure message names the call.
    std::vector<int> results = {
        bench.sdk->GetConfig(handle, 2500),
        bench.sdk->GetConfig(handle, 0),
        bench.sdk->GetConfig(handle, 3000),
        bench.sdk->SetConfig(handle, 2520, "x", 1),
        bench.sdk->SetConfig(handle, 2520, nullptr, 1),
        bench.sdk->SetConfig(handle, 2520, tooLong.c_str(), int(tooLong.size())),
        bench.sdk->SetConfig(handle, 2520, "x", -5),
        bench.sdk->SystemControl(handle, 3020, nullptr),
        bench.sdk->SystemControl(handle, 3020, tooLong.c_str()),
        bench.sdk->SetConfigFile(handle, file.c_str()),
        bench.sdk->Upgrade(handle, nullptr),
        bench.sdk->GetConfigFile(handle, ""),
        bench.sdk->GetUpgradeProgress(handle),
    };
    for (size_t i = 0; i < results.size(); ++i) EXPECT_LE(results[i], 0) << "call " << i << " handle " << handle;
  }
  // The loop checks only the sign; these calls fix the exact codes for an oversized text and an
  // unknown handle.
  EXPECT_EQ(bench.sdk->SetConfig(h, 2520, tooLong.c_str(), int(tooLong.size())), DRAVIK_E_TOO_LONG);
  EXPECT_EQ(bench.sdk->GetConfig(h + 100, 2500), DRAVIK_E_ARGS);
  // The Upgrade calls with a null path in the loop must not have left any progress behind.
  EXPECT_EQ(bench.sdk->GetUpgradeProgress(h), -1) << "no upgrade yet";
}

TEST(DravikRequest, FaultyAnswersArriveAsTheRecorderSentThem) {
  Bench bench;
  int h = bench.Login();
  ASSERT_GT(h, 0);
  NvrFault refuse;
  refuse.refuse = true;
  NvrFault children;
  children.children = true;
  NvrFault malformed;
  malformed.malformed = true;
  NvrFault other;
  // The answer to 3600 will carry 2510 in its word, yet it still counts as the one answer to the
  // 3600 request.
  other.otherCommand = 2510;
  NvrFault twice;
  twice.copies = 2;
  bench.sim->SetFault(2500, refuse);
  bench.sim->SetFault(2005, children);
  bench.sim->SetFault(2505, malformed);
  bench.sim->SetFault(3600, other);
  bench.sim->SetFault(3502, twice);
  // The last request's answer comes after the repeat, which it was sent after.
  for (int command : {2500, 2005, 2505, 3600, 3502, 2510}) ASSERT_EQ(bench.sdk->GetConfig(h, command), 0);
  ASSERT_TRUE(bench.log.WaitForAnswer(2510, 2));  // the 3600 answers as a 2510 too
  std::vector<Callback> a = bench.log.Answers();
  // Six requests, six answers: the second copy for 3502 would make seven.
  ASSERT_EQ(a.size(), 6u) << "one answer a request: the repeat is not delivered";
  EXPECT_EQ(a[0].value, 2500 | kRefused);
  EXPECT_EQ(a[1].value, 2005);
  // rfind with position 0 can match only at the start, so 0 means the text begins with the
  // wrapper.
  EXPECT_EQ(a[1].text.rfind("<Wrapper>", 0), 0u);
  EXPECT_EQ(a[2].value, 2505);
  // The malformed text ends inside a tag and is handed on as it is, not repaired or dropped.
  EXPECT_EQ(a[2].text.substr(a[2].text.size() - 2), "<\"");
  EXPECT_EQ(a[3].value, 2510) << "another command's answer";
  EXPECT_EQ(a[4].value, 3502);
  EXPECT_EQ(a[5].value, 2510);
}

TEST(DravikRequest, ADelayedAnswerComesAfterLaterOnesAndADroppedOneNever) {
  Bench bench;
  int h = bench.Login();
  ASSERT_GT(h, 0);
  NvrFault late;
  late.delayMs = 300;
  NvrFault drop;
  drop.drop = true;
  bench.sim->SetFault(2505, late);
  bench.sim->SetFault(2510, drop);
  for (int command : {2505, 2510, 2500}) ASSERT_EQ(bench.sdk->GetConfig(h, command), 0);
  ASSERT_TRUE(bench.log.WaitForAnswer(2505));
  std::vector<Callback> a = bench.log.Answers();
  // The late 2505 gives the dropped 2510 time to turn up; two entries show that it did not.
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].value, 2500);
  EXPECT_EQ(a[1].value, 2505);
}

TEST(DravikRequest, CallbacksRunOnOneThreadInArrivalOrder) {
  Bench bench;
  int h = bench.Login();
  ASSERT_GT(h, 0);
  NvrFault flood;
  // Ten of the twenty requests are 2005, each answered 300 times: 3000 frames, of which only 10
  // may reach the callback.
  flood.copies = 300;
  bench.sim->SetFault(2005, flood);
  std::vector<int> sent;
  for (int i = 0; i < 20; ++i) {
    int command = i % 2 ? 2500 : 2005;
    ASSERT_EQ(bench.sdk->GetConfig(h, command), 0);
    sent.push_back(command);
  }
  // The last request is a 2500: its answer comes after every flood before it.
  ASSERT_TRUE(bench.log.WaitForAnswer(2500, 10));
  std::vector<Callback> all = bench.log.All();
  // Built from All, so status events and answers must share the one thread, which is not the
  // test's own.
  std::set<std::thread::id> threads;
  for (const Callback& c : all) threads.insert(c.thread);
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
  std::vector<int> order;
  for (const Callback& c : bench.log.Answers()) order.push_back(c.value);
  EXPECT_EQ(order, sent) << "one answer a request, in the order sent; the floods' repeats are dropped";
}

TEST(DravikRequest, NoCallbackRunsOnceItsRemovalReturned) {
  Bench bench;
  int h = bench.Login();
  ASSERT_GT(h, 0);
  std::atomic<int> inside{0}, calls{0};
  std::atomic<bool> removed{false}, lateCall{false};
  // The 2 ms sleep keeps the callback thread busy: 2000 answers would need at least 4 seconds, so
  // the removal falls in the middle of them.
  bench.log.OnEach([&](const Callback& c) {
    if (c.status) return;
    ++inside;
    ++calls;
    if (removed) lateCall = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --inside;
  });
  // A flood of answers, one a request.
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(bench.sdk->GetConfig(h, 2500), 0);
  // An answer is logged before this hook runs, so the wait can end while the 20th call is still
  // inside it. That is the case the removal has to wait for.
  ASSERT_TRUE(bench.log.WaitForAnswer(2500, 20));
  bench.sdk->SetAUXResponseCallBack(nullptr, nullptr);
  // Set only after the removal returned, so a call that sees it true began too late.
  removed = true;
  EXPECT_EQ(inside.load(), 0);
  int seen = calls.load();
  // Time for about a hundred more calls at 2 ms each, had dispatching gone on.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(lateCall.load());
  EXPECT_EQ(calls.load(), seen);
  EXPECT_LT(seen, 2000) << "the flood was still arriving when the callback went";
}

// The removal normally waits for a running callback. Made from inside that callback it would wait
// for itself, so this test would hang if the SDK did not tell the two cases apart.
TEST(DravikRequest, ACallbackMayRemoveItselfWithoutWaitingForItself) {
  Bench bench;
  int h = bench.Login();
  ASSERT_GT(h, 0);
  std::atomic<int> calls{0};
  CDravikSdk* sdk = bench.sdk.get();
  bench.log.OnEach([&](const Callback& c) {
    if (c.status) return;
    if (++calls == 1) sdk->SetAUXResponseCallBack(nullptr, nullptr);
  });
  NvrFault twice;
  twice.copies = 5;
  bench.sim->SetFault(2500, twice);
  ASSERT_EQ(bench.sdk->GetConfig(h, 2500), 0);
  ASSERT_EQ(bench.sdk->GetConfig(h, 2005), 0);
  // The login's own online map is taken first, so that the second one can only come from the
  // marker below.
  ASSERT_TRUE(bench.log.WaitForStatus(h, DRAVIK_EVENT_ONLINE_MAP));
  // Polls for up to 5 seconds until the recorder has both requests; the marker must not overtake
  // them.
  for (int i = 0; i < 500 && bench.sim->Requests().size() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // A marker behind the answers: once it is through, every answer was dispatched.
  bench.sim->SetChannelOnline(0, false);
  // Only the answer callback was removed, so the status callback still brings the marker through.
  ASSERT_TRUE(bench.log.WaitForStatus(h, DRAVIK_EVENT_ONLINE_MAP, 2));
  EXPECT_EQ(calls.load(), 1);
}

TEST(DravikRequest, RestoreWaitsForTheRecorderAndResetsIt) {
  Bench bench;
  int h = bench.Login();
  ASSERT_GT(h, 0);
  // Moves the value away from its default of 1, so that the reset can be seen.
  bench.sim->EditState([](NvrState& s) { s.devId = "99"; });
  EXPECT_EQ(bench.sdk->RestoreConfig(h), 0);
  // Read without any wait: RestoreConfig returns only once the recorder has done the reset.
  EXPECT_EQ(bench.sim->State().devId, "1");
  EXPECT_EQ(bench.sdk->RestoreConfig(h + 1), DRAVIK_E_ARGS);
}

// The program's close raises the stop of every peer exchange: a factory
// reset waiting for a recorder that never answers ends at once.
TEST(DravikRequest, TheProgramsStopEndsARestoreThatWaitsForASilentRecorder) {
  Bench bench;
  const int h = bench.Login();
  ASSERT_GT(h, 0);
  NvrFault silent;
  silent.drop = true;
  // With the answer dropped, only the time-out or the stop can end RestoreConfig.
  bench.sim->SetFault(dravik::kRestore, silent);
  using Clock = std::chrono::steady_clock;
  Clock::time_point stoppedAt{}, endedAt{};
  std::thread restore([&] {
    // The stop is reported as a time-out too, so the clock has to tell which of them ended the
    // wait.
    EXPECT_EQ(bench.sdk->RestoreConfig(h), DRAVIK_E_TIMEOUT);
    endedAt = Clock::now();
  });
  // Lets the other thread get into its wait before the stop is raised.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  stoppedAt = Clock::now();
  kavo::StopPeerExchanges();
  // The join also makes endedAt, written by the other thread, readable here.
  restore.join();
  // The stop covers the whole program, so it is lifted again for the tests that run after this
  // one.
  kavo::ResumePeerExchanges();
  // FastOptions allows a restore 2000 ms, of which about 1800 are left at the stop; ending within
  // 200 ms shows that the stop did it.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(endedAt - stoppedAt).count(), 200);
}

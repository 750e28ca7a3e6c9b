// Stream sessions on recording fakes: status handling and its de-duplication,
// parameter changes, the reader thread's hand-off, strategy, MP4 and
// operator recording, and stopping.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/GlobalLists.h"
#include "core/WindowMessages.h"
#include "live/CRtspEvents.h"
#include "live/IRenderOwner.h"
#include "sdk/pulvex/FakePulvexCtrl.h"
#include "tests/live/LiveTestSupport.h"

using namespace kavo::test;
using kavo::FakeFlowenCtrl;

namespace {

// Builds a parameter block that a session accepts. The block is zeroed first, so whatever is not
// set here reads as 0, and it carries the name that sessions check before they use a block.
_MEDIA_PARAM MakeParam(int w, int h, int rate = 0, const char* codec = "H264") {
  _MEDIA_PARAM p;
  std::memset(&p, 0, sizeof p);
  std::strcpy(p.szName, kavo::kMediaParamName);
  p.bHaveVideo = 1;
  std::strcpy(p.video.szCodec, codec);
  p.video.nWidth = w;
  p.video.nHeight = h;
  p.video.nFrameRate = 25;
  // A rate of 0 means a camera without sound: bHaveAudio stays 0. Any other rate gives one G711U
  // channel at that rate.
  if (rate) {
    p.bHaveAudio = 1;
    std::strcpy(p.audio.szCodec, "G711U");
    p.audio.nSampleRate = rate;
    p.audio.nChannels = 1;
  }
  return p;
}

// Two sessions share one fake pull client. Stream 11 belongs to CamA and 12 to CamB, and 30 is
// CamA's login stream, so tests can tell from the device id in a message which record a stream was
// matched to.
class RtspEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lstDevInfo.clear();
    DevInfo a = MakeDev("CamA", "id-A");
    a.StreamId1 = 11;
    a.LoginStreamId = 30;
    DevInfo b = MakeDev("CamB", "id-B");
    b.StreamId2 = 12;
    g_lstDevInfo.push_back(a);
    g_lstDevInfo.push_back(b);
    // s1 is made before s2, so fakes.recorders[0] and fakes.writers[0] belong to s1 and
    // recorders[1] to s2. Sessions that a test makes itself come after these, which is why such
    // tests look at back().
    s1 = std::make_unique<CRtspEvents>(nullptr, &pulvex);
    s2 = std::make_unique<CRtspEvents>(nullptr, &pulvex);
    pulvex.Advise(s1.get());
    pulvex.Advise(s2.get());
    // A fresh "last pair" for every test.
    pulvex.RaiseStatus(999999, 0, "");
  }
  void TearDown() override {
    // The client is told to forget the sessions before they are destroyed, so it never holds a
    // pointer to a dead one.
    pulvex.Unadvise(s1.get());
    pulvex.Unadvise(s2.get());
    s1.reset();
    s2.reset();
    g_lstDevInfo.clear();
  }
  // Waits out the full 30 ms, because the condition never holds. Messages are posted rather than
  // sent, so a test has to pump before it looks at what the host windows have seen.
  void Pump() {
    WaitUntil([] { return false; }, 30);
  }

  // The order of these members matters: the fakes must exist before a session is built, as its
  // constructor already takes a recorder and a writer, and the sessions, declared last, are
  // destroyed first.
  FakeComponents fakes;
  TestHost host;
  kavo::FakePulvexCtrl pulvex;
  std::unique_ptr<CRtspEvents> s1, s2;
};

// The idle state of a session: no stream, stream type -1, no player and no reader, but the
// recorder and the MP4 writer already there. Stopping a stream later brings the id and type back
// to these values.
TEST_F(RtspEventsTest, ConstructorState) {
  EXPECT_EQ(s1->m_lStreamId, 0);
  EXPECT_EQ(s1->m_nStreamType, -1);
  EXPECT_EQ(s1->m_bPollExited, 1);
  EXPECT_EQ(s1->m_nSpeakTarget, 2);
  EXPECT_EQ(s1->m_nDevType, 1);
  EXPECT_EQ(s1->m_pPulvexCtrl, &pulvex);
  EXPECT_NE(s1->m_pCordaCtrl, nullptr);
  EXPECT_NE(s1->m_pMP4Writer, nullptr);
  EXPECT_FALSE(s1->HasMainPlayer());
  EXPECT_FALSE(s1->ReaderRunning());
}

// Only a pair equal to the one just before it is dropped; an older pair that returns is handled
// again. Both sessions are registered with the client, yet an event counts once, not once per
// session.
TEST_F(RtspEventsTest, StatusPairIsHandledOncePerRepeat) {
  struct Case {
    std::vector<std::pair<long, long>> events;
    size_t posted;
  } cases[] = {
      {{{11, 5}, {11, 5}}, 1},           // A5, A5: the repeat is dropped
      {{{11, 5}, {12, 5}, {11, 5}}, 3},  // A5, B5, A5: each handled
      {{{11, 5}, {11, 6}, {11, 5}}, 3},  // online, offline, online
      {{{11, 64}, {11, 75}, {11, 75}}, 2},
  };
  for (const Case& c : cases) {
    host.main.seen.clear();
    // Clears the remembered pair between rows. The first row ends with 11/5 and the second begins
    // with it, so without this the second row would lose its first event and post 2 messages
    // instead of 3.
    pulvex.RaiseStatus(999999, 0, "");
    for (auto [id, code] : c.events) pulvex.RaiseStatus(id, code, "");
    Pump();
    EXPECT_EQ(host.main.Of(WM_DEV_CONNECT_STATUS).size(), c.posted);
  }
}

// Checks where each kind of status ends up: connection codes and the auxiliary answer at the main
// window, the PTZ answer at the PTZ panel. Unknown streams, unhandled codes and empty PTZ answers
// post nothing.
TEST_F(RtspEventsTest, StatusCodesPostTheirMessages) {
  pulvex.RaiseStatus(11, 5, "");
  pulvex.RaiseStatus(12, 75, "");
  pulvex.RaiseStatus(30, 6, "");  // the login stream of CamA
  pulvex.RaiseStatus(13, 5, "");  // no record knows stream 13
  pulvex.RaiseStatus(11, 8, "");  // a code nobody acts on
  pulvex.RaiseStatus(11, 77, "0101");
  pulvex.RaiseStatus(11, 10, "");  // empty PTZ answer: nothing
  pulvex.RaiseStatus(12, 10, "<preset/>");
  Pump();
  auto connect = host.main.Of(WM_DEV_CONNECT_STATUS);
  ASSERT_EQ(connect.size(), 3u);
  EXPECT_EQ(connect[0].text, "id-A/5");
  EXPECT_EQ(connect[0].wParam, 5u);
  EXPECT_EQ(connect[1].text, "id-B/75");
  // The event came in on login stream 30, which is looked up like the picture streams and leads to
  // CamA.
  EXPECT_EQ(connect[2].text, "id-A/6");
  auto aux = host.main.Of(WM_AUX_RESPONSE_TEXT);
  ASSERT_EQ(aux.size(), 1u);
  // The answer arrived on stream 11, but the message carries 30, the login stream of the same
  // device.
  EXPECT_EQ(aux[0].wParam, 30u);
  EXPECT_EQ(aux[0].text, "0101");
  auto ptz = host.ptz.Of(WM_PTZ_RESPONSE);
  ASSERT_EQ(ptz.size(), 1u);
  EXPECT_EQ(ptz[0].text, "0/id-B/<preset/>");
  EXPECT_NE(ptz[0].wParam, 0u);
  // Three connection messages and one auxiliary answer. The total also proves that stream 13, code
  // 8 and the PTZ answers left nothing at the main window.
  EXPECT_EQ(host.main.seen.size(), 4u);
}

// For alarms the id and code are not enough to call an event a repeat; the alarm data counts too.
// Types 14, 15, 15, 14 give three messages: the second 15 is dropped, while the last 14 differs
// from the one before it.
TEST_F(RtspEventsTest, DistinctAlarmsOfOneStreamAreAllPosted) {
  _DEV_ALARM_INFO a{}, b{};
  a.nYear = b.nYear = 2024;
  a.nAlarmType = 14;
  b.nAlarmType = 15;
  auto raise = [&](const _DEV_ALARM_INFO& x) { pulvex.RaiseStatus(11, 7, "", reinterpret_cast<const BYTE*>(&x)); };
  raise(a);
  raise(b);  // same stream, same code, another alarm
  raise(b);  // the same alarm again
  raise(a);
  Pump();
  auto alarms = host.main.Of(WM_DEV_ALARM);
  ASSERT_EQ(alarms.size(), 3u);
  EXPECT_EQ(alarms[0].text, "1/0/id-A/14");
  EXPECT_EQ(alarms[1].text, "1/0/id-A/15");
  EXPECT_EQ(alarms[2].text, "1/0/id-A/14");
}

TEST_F(RtspEventsTest, PostsToAMissingPanelFreeTheirPayload) {
  // Without a panel there is no window to take over the text, so the sender still owns it and has
  // to free it.
  host.withPanels = false;
  pulvex.RaiseStatus(11, 10, "<answer/>");
  Pump();
  EXPECT_TRUE(host.ptz.seen.empty());  // under the sanitizer: nothing leaked
}

// (previous block, new block) -> (changed, talk-parameter message)
TEST_F(RtspEventsTest, ParameterChangesTable) {
  struct Case {
    const char* name;
    _MEDIA_PARAM before;
    bool haveBefore;
    _MEDIA_PARAM after;
    // Whether the running recording is stopped and started again, which happens when the new block
    // differs from a stored one. A first block has nothing to differ from.
    bool restarted;
    // Expected only where the earlier block already had sound: a changed rate or lost audio is
    // reported, audio that newly appears is not.
    bool talkMsg;
  } cases[] = {
      {"first video, nothing stored", {}, false, MakeParam(640, 480), false, false},
      {"same again", MakeParam(640, 480), true, MakeParam(640, 480), false, false},
      {"new resolution", MakeParam(640, 480), true, MakeParam(1280, 720), true, false},
      {"audio appears", MakeParam(640, 480), true, MakeParam(640, 480, 8000), true, false},
      {"audio rate changes", MakeParam(640, 480, 8000), true, MakeParam(640, 480, 16000), true, true},
      {"audio goes away", MakeParam(640, 480, 8000), true, MakeParam(640, 480), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a session of its own, so no stored block carries over from the row before. It
    // is not registered with the client; the blocks are handed to it directly.
    auto s = std::make_unique<CRtspEvents>(nullptr, &pulvex);
    s->SetStreamInfo(21, 1, 0, 0);
    if (c.haveBefore) s->MediaRecv(21, kavo::kMediaTypeParam, reinterpret_cast<const BYTE*>(&c.before), 848);
    FakeCordaCtrl* corda = fakes.recorders.back();
    ASSERT_GT(s->StartRecord(21, 3600, 600, "/rec", 0, 0), 0);
    // The start just above is itself in the call list. It is cleared here, so any StartRecord
    // found below comes from the parameter change.
    corda->ClearCalls();
    host.main.seen.clear();
    s->MediaRecv(21, kavo::kMediaTypeParam, reinterpret_cast<const BYTE*>(&c.after), 848);
    Pump();
    EXPECT_EQ(!Matching(corda->Calls(), "StopRecord").empty(), c.restarted);
    EXPECT_EQ(!Matching(corda->Calls(), "StartRecord").empty(), c.restarted);
    EXPECT_EQ(host.main.Of(WM_TALK_PARAM_CHANGED).size(), c.talkMsg ? 1u : 0u);
    // A restart must be invisible from outside: the session still counts as recording after it.
    EXPECT_EQ(s->m_bRecording, 1);
    s->StopAllThread();
  }
}

// Three blocks, each with one thing wrong: the stream id, the data type, then the name. The name
// is spoiled last, because the first two must be refused for their own reason.
TEST_F(RtspEventsTest, OtherStreamsAndBlocksChangeNothing) {
  s1->SetStreamInfo(11, 1, 0, 0);
  _MEDIA_PARAM p = MakeParam(640, 480);
  s1->MediaRecv(12, kavo::kMediaTypeParam, reinterpret_cast<const BYTE*>(&p), 848);
  s1->MediaRecv(11, 0x12, reinterpret_cast<const BYTE*>(&p), 848);
  std::strcpy(p.szName, "Other");
  s1->MediaRecv(11, kavo::kMediaTypeParam, reinterpret_cast<const BYTE*>(&p), 848);
  EXPECT_EQ(s1->m_nVideoParamLen, 0);
  EXPECT_FALSE(s1->ReaderRunning());
}

TEST_F(RtspEventsTest, ReaderHandsFramesToPlayerAndRecorderInOrder) {
  QWidget area;
  area.resize(320, 240);
  s1->SetStreamInfo(11, 1, 0, 0);
  s1->SetMediaRenderMod(&area, 1);
  _MEDIA_PARAM p = MakeParam(0, 0, 8000);
  // The parameter block sets the session going: with a render area already given, it creates the
  // player and starts the reader thread. The area therefore has to be set before this call.
  s1->MediaRecv(11, kavo::kMediaTypeParam, reinterpret_cast<const BYTE*>(&p), 848);
  ASSERT_TRUE(s1->HasMainPlayer());
  ASSERT_TRUE(s1->ReaderRunning());
  // Decoder defaults written into the stored block.
  EXPECT_EQ(s1->m_VideoParam.nWidth, 1920);
  EXPECT_EQ(s1->m_VideoParam.nHeight, 1080);
  FakeFlowenCtrl* player = fakes.players.back();
  FakeCordaCtrl* corda = fakes.recorders[0];

  pulvex.QueueFrame(true, std::vector<uint8_t>(100, 1), 1, 40);
  ASSERT_TRUE(WaitUntil([&] { return !Matching(player->Calls(), "InputData 1").empty(); }));
  EXPECT_EQ(corda->VideoFrames(), 0) << "no recording: the recorder gets nothing";

  ASSERT_GT(s1->StartManualRecord("/rec/manual"), 0);
  pulvex.QueueFrame(true, std::vector<uint8_t>(100, 1), 0, 80);
  pulvex.QueueFrame(false, std::vector<uint8_t>(160, 2), 0, 80);
  // One video frame, not two: the frame stamped 40 came before the recording began and is not
  // handed over later.
  ASSERT_TRUE(WaitUntil([&] { return corda->VideoFrames() == 1 && corda->AudioFrames() == 1; }));
  EXPECT_EQ(Matching(player->Calls(), "InputData 0").size(), 1u);

  // Frames pushed for another stream never reach this session.
  uint8_t data[10] = {};
  _FRAME_INFO info{};
  pulvex.RaiseVideoData(12, data, sizeof data, info);
  EXPECT_EQ(corda->VideoFrames(), 1);

  auto calls = corda->Calls();
  // By the same argument order as in a scheduled recording, this asks for 2592000 s in all (30
  // days) in files of 1800 s, so a manual recording runs until the operator stops it or that time
  // is up.
  EXPECT_EQ(Matching(calls, "StartRecord").at(0), "StartRecord(11,/rec/manual,0,2592000,1800,1)");
  s1->StopManualRecord();
  EXPECT_EQ(s1->m_bManualRecord, 0);
  s1->StopAllThread();
  EXPECT_FALSE(s1->ReaderRunning());
  EXPECT_EQ(s1->m_lStreamId, 0);
  EXPECT_TRUE(s1->HasMainPlayer()) << "stopping the stream leaves the player to its owner";
  auto pulls = pulvex.Calls();
  EXPECT_FALSE(Matching(pulls, "RegisterReader 11 11").empty());
  EXPECT_FALSE(Matching(pulls, "UnregisterReader 11 11").empty());
  EXPECT_FALSE(Matching(pulls, "DeleteStream 11").empty());
}

TEST_F(RtspEventsTest, FramesOfTheFirstGopComingTwiceReachThePlayerOnce) {
  QWidget area;
  area.resize(320, 240);
  s1->SetStreamInfo(11, 1, 0, 0);
  s1->SetMediaRenderMod(&area, 1);
  _MEDIA_PARAM p = MakeParam(320, 240);
  s1->MediaRecv(11, kavo::kMediaTypeParam, reinterpret_cast<const BYTE*>(&p), 848);
  FakeFlowenCtrl* player = fakes.players.back();
  // Events before the reader registered, then the reader starts at the
  // same key frame: each frame reaches the player once, in order.
  uint8_t data[20] = {};
  for (double ts : {0.0, 40.0, 80.0}) {
    _FRAME_INFO info{};
    info.nFlag = ts == 0 ? 1 : 0;
    info.dTimestamp = ts;
    pulvex.RaiseVideoData(11, data, sizeof data, info);
  }
  // The first three stamps repeat those pushed above, so only 120 and 160 are new: 3 + 2 = 5
  // inputs, where passing everything on would give 8.
  for (double ts : {0.0, 40.0, 80.0, 120.0, 160.0}) pulvex.QueueFrame(true, std::vector<uint8_t>(20, 1), ts == 0, ts);
  ASSERT_TRUE(WaitUntil([&] { return Matching(player->Calls(), "InputData 1").size() >= 5; }, 3000));
  // The wait above ends at the fifth input. This extra time lets a wrongly repeated frame arrive,
  // so that the exact count below can catch it.
  WaitUntil([] { return false; }, 100);
  std::vector<std::string> inputs = Matching(player->Calls(), "InputData 1");
  ASSERT_EQ(inputs.size(), 5u) << ::testing::PrintToString(inputs);
  EXPECT_NE(inputs[0].find("ts=0"), std::string::npos);
  EXPECT_NE(inputs[4].find("ts=160"), std::string::npos);
  // A new stream's time starts again.
  s1->StopAllThread();
  s1->SetStreamInfo(11, 1, 0, 0);
  _FRAME_INFO first{};
  first.nFlag = 1;
  pulvex.RaiseVideoData(11, data, sizeof data, first);
  // Five inputs from before plus this one. Its stamp is 0, far below the 160 seen last, so it
  // would be dropped as old if stopping the stream had not reset the remembered time.
  EXPECT_EQ(Matching(player->Calls(), "InputData 1").size(), 6u);
}

// A video window as the session sees it: it records what it is told to show.
class OwnerWindow : public QWidget, public IRenderOwner {
 public:
  int ResetWatch() override { return 0; }
  bool IsAlarmWindow() const override { return false; }
  bool IsMapWindow() const override { return false; }
  // Puts each call down as one word. The reason matters only while the signal is lost; a call with
  // lost == false is "ok" whatever reason comes with it.
  void SetSignalLost(bool lost, NoSignalReason reason) override {
    shown.push_back(lost ? (reason == NoSignalReason::kLoginRefused ? "refused" : "lost") : "ok");
  }
  std::vector<std::string> shown;
};

TEST_F(RtspEventsTest, ARefusedLoginShowsInTheWindowAsSuch) {
  OwnerWindow owner;
  // The session is given only the inner area, and reaches the owner through the area's parent.
  QWidget* area = new QWidget(&owner);
  s1->SetStreamInfo(11, 1, 0, 0);
  s1->SetMediaRenderMod(area, 1);
  for (long code : {63L, 65L, 6L, 5L}) pulvex.RaiseStatus(11, code, "");
  // Four codes but three entries: one of them does not change what the window shows.
  EXPECT_EQ(owner.shown, (std::vector<std::string>{"refused", "lost", "ok"}));
  Pump();
  auto connect = host.main.Of(WM_DEV_CONNECT_STATUS);
  ASSERT_GE(connect.size(), 2u);
  EXPECT_EQ(connect[1].text, "id-A/65") << "the device's state hears of it";
}

TEST_F(RtspEventsTest, TheStreamsOwnPictureSizeWinsOverTheOnvifProfile) {
  struct Case {
    int streamW, streamH;  // what the stream's parameters say
    int wantW, wantH;
  };
  OnvifStreamInfo profile{};
  profile.width = 1920;
  profile.height = 1080;
  // The third row is the subtle one: a stream that gives only its width counts as giving no size,
  // so both numbers come from the profile. Mixing the two would give 1280x1080.
  for (const Case& c : {Case{1280, 720, 1280, 720}, Case{0, 0, 1920, 1080}, Case{1280, 0, 1920, 1080}}) {
    CRtspEvents s(nullptr, &pulvex);
    s.m_bOnvif = 1;
    s.SetOnvifStreamInfo(&profile);
    s.SetStreamInfo(11, 1, 0, 0);
    _MEDIA_PARAM p = MakeParam(c.streamW, c.streamH);
    // Neither the stream nor the zeroed profile gives a frame rate now, so the 25 expected below
    // is the session's own default.
    p.video.nFrameRate = 0;
    s.MediaRecv(11, kavo::kMediaTypeParam, reinterpret_cast<const BYTE*>(&p), 848);
    EXPECT_EQ(s.m_VideoParam.nWidth, c.wantW) << c.streamW << "x" << c.streamH;
    EXPECT_EQ(s.m_VideoParam.nHeight, c.wantH) << c.streamW << "x" << c.streamH;
    EXPECT_EQ(s.m_VideoParam.nFrameRate, 25);
    s.StopAllThread();
  }
}

// No parameter block ever arrived, so there is no reader to wait for. Stopping resets the stream
// id and type but leaves the manual recording flag alone, as that belongs to the recording and not
// to the stream.
TEST_F(RtspEventsTest, StopWithoutReaderReturnsAtOnceAndKeepsFlags) {
  s1->SetStreamInfo(11, 0, 0, 0);
  s1->m_bManualRecord = 1;
  s1->StopAllThread();
  EXPECT_EQ(s1->m_lStreamId, 0);
  EXPECT_EQ(s1->m_nStreamType, -1);
  EXPECT_EQ(s1->m_bManualRecord, 1);
  s1->m_bManualRecord = 0;
}

TEST_F(RtspEventsTest, Mp4FilesSplitAtTheFirstFrameAfterTheirLength) {
  // The test drives two clocks by hand: localTime gives the file names, here 083005, and ticks, in
  // milliseconds, measures file length and pauses.
  fakes.localTime.tm_hour = 8;
  fakes.localTime.tm_min = 30;
  fakes.localTime.tm_sec = 5;
  s1->SetStreamInfo(11, 1, 0, 0);
  _MEDIA_PARAM p = MakeParam(640, 480);
  s1->MediaRecv(11, kavo::kMediaTypeParam, reinterpret_cast<const BYTE*>(&p), 848);
  ASSERT_TRUE(s1->ReaderRunning()) << "a session that does not render starts its reader";
  FakeMP4Writer* mp4 = fakes.writers[0];
  // Files of 2 s, frames under a second apart (a longer pause would end the file).
  ASSERT_GT(s1->StartRecord(11, 3600, 2, "/rec/day", 1, 0), 0);
  EXPECT_STREQ(s1->m_szMp4File, "/rec/day/083005-vv-1.mp4.tmp");

  pulvex.QueueFrame(true, std::vector<uint8_t>(50, 1), 1, 1000);
  // Each frame is waited for before the clocks move on. The reader thread handles it at some later
  // moment, and a clock moved too early would give it the wrong time.
  ASSERT_TRUE(WaitUntil([&] { return Matching(mp4->Calls(), "WriteOneFrame").size() == 1; }));
  fakes.ticks += 1000;
  pulvex.QueueFrame(true, std::vector<uint8_t>(50, 1), 0, 2000);
  ASSERT_TRUE(WaitUntil([&] { return Matching(mp4->Calls(), "WriteOneFrame").size() == 2; }));
  fakes.ticks += 1000 - 1;  // one millisecond before the limit
  pulvex.QueueFrame(true, std::vector<uint8_t>(50, 1), 0, 2999);
  ASSERT_TRUE(WaitUntil([&] { return Matching(mp4->Calls(), "WriteOneFrame").size() == 3; }));
  EXPECT_TRUE(Matching(mp4->Calls(), "CloseFile").empty());
  // The name clock is set before the key frame that will open the next file, since that file is
  // named by the time of its opening: 083007.
  fakes.localTime.tm_hour = 8;
  fakes.localTime.tm_min = 30;
  fakes.localTime.tm_sec = 7;
  fakes.ticks += 1;
  // Past the length, a frame that is not a key frame still goes into the
  // file: the next one could not begin with it.
  pulvex.QueueFrame(true, std::vector<uint8_t>(50, 1), 0, 3000);
  ASSERT_TRUE(WaitUntil([&] { return Matching(mp4->Calls(), "WriteOneFrame").size() == 4; }));
  EXPECT_TRUE(Matching(mp4->Calls(), "CloseFile").empty());
  fakes.ticks += 40;
  // 2040 ms into the file and a key frame at last: the file is closed, the next one opened and
  // this frame written there, so no frame falls between the two.
  pulvex.QueueFrame(true, std::vector<uint8_t>(50, 1), 1, 3040);
  ASSERT_TRUE(WaitUntil([&] { return Matching(mp4->Calls(), "WriteOneFrame").size() == 5; }));
  auto opens = Matching(mp4->Calls(), "OpenWrite");
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[0], "OpenWrite(/rec/day/083005-vv-1.mp4.tmp,H264,null)");
  EXPECT_EQ(opens[1], "OpenWrite(/rec/day/083007-vv-1.mp4.tmp,H264,null)");
  EXPECT_EQ(Matching(mp4->Calls(), "CloseFile").size(), 1u);
  EXPECT_EQ(s1->m_bRecording, 1);
  EXPECT_EQ(Matching(mp4->Calls(), "WriteOneFrame").back(), "WriteOneFrame(1,50,3040,1)");

  // A pause of more than 2 s ends the file at once; frames up to the next
  // key frame are not written, and that key frame opens the next file
  // under the name of its own time.
  fakes.ticks += 2500;
  fakes.localTime.tm_sec = 10;
  pulvex.QueueFrame(true, std::vector<uint8_t>(50, 1), 0, 3080);
  ASSERT_TRUE(WaitUntil([&] { return Matching(mp4->Calls(), "CloseFile").size() == 2; }));
  fakes.ticks += 40;
  pulvex.QueueFrame(true, std::vector<uint8_t>(50, 1), 1, 3120);
  // Six writes, not seven: the frame stamped 3080 only closed the file and was left out, since a
  // file cannot begin with a frame that needs earlier ones.
  ASSERT_TRUE(WaitUntil([&] { return Matching(mp4->Calls(), "WriteOneFrame").size() == 6; }));
  opens = Matching(mp4->Calls(), "OpenWrite");
  ASSERT_EQ(opens.size(), 3u);
  EXPECT_EQ(opens[2], "OpenWrite(/rec/day/083010-vv-1.mp4.tmp,H264,null)");
  EXPECT_EQ(Matching(mp4->Calls(), "WriteOneFrame").back(), "WriteOneFrame(1,50,3120,1)");
  s1->StopRecord();
  EXPECT_EQ(Matching(mp4->Calls(), "CloseFile").size(), 3u);
  s1->StopAllThread();
}

TEST_F(RtspEventsTest, Mp4NameWithAudioAndTooLongFolders) {
  fakes.localTime.tm_hour = 8;
  fakes.localTime.tm_min = 30;
  fakes.localTime.tm_sec = 5;
  s1->SetStreamInfo(11, 1, 0, 1);
  _MEDIA_PARAM p = MakeParam(640, 480, 8000);
  s1->MediaRecv(11, kavo::kMediaTypeParam, reinterpret_cast<const BYTE*>(&p), 848);
  char out[260];
  ASSERT_TRUE(s1->MakeMp4FileName("/rec/", out, sizeof out));
  EXPECT_STREQ(out, "/rec/083005-av-1.mp4.tmp");
  std::string longFolder(250, 'x');
  // The name would need 250 characters of folder, a slash, 19 of file name and the closing zero:
  // 271 bytes for a buffer of 260. It is refused and the buffer emptied, never cut short.
  EXPECT_FALSE(s1->MakeMp4FileName(longFolder.c_str(), out, sizeof out));
  EXPECT_STREQ(out, "");
  // A refused file refuses the recording; nothing else changes.
  EXPECT_LE(s1->StartRecord(11, 3600, 600, longFolder.c_str(), 1, 0), 0);
  EXPECT_EQ(s1->m_bRecording, 0);
  EXPECT_TRUE(Matching(fakes.writers[0]->Calls(), "OpenWrite").empty());
  s1->StopAllThread();
}

TEST_F(RtspEventsTest, RefusedAviRecordingChangesNothing) {
  s1->SetStreamInfo(11, 0, 0, 0);
  fakes.recorders[0]->SetStartResult(-3);
  // The recorder's own error code comes back to the caller unchanged, and the session stays as if
  // nothing had been asked of it.
  EXPECT_EQ(s1->StartRecord(11, 3600, 600, "/rec", 0, 0), -3);
  EXPECT_EQ(s1->m_bRecording, 0);
  EXPECT_EQ(s1->m_lFileId, 0);
  auto start = Matching(fakes.recorders[0]->Calls(), "StartRecord");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0], "StartRecord(11,/rec,0,3600,600,2)");  // sub stream: 2
}

// With a pre-record time set, the recorder must keep taking frames after a recording stops, or the
// next alarm would have no seconds before it. s2 has no pre-record time, so its stream is ended
// with the recording.
TEST_F(RtspEventsTest, StopRecordKeepsAPreRecordStreamBegun) {
  s1->SetStreamInfo(11, 1, 0, 0);
  s1->SetPreRecTime(5, 0);
  ASSERT_GT(s1->StartRecord(11, 3600, 600, "/rec", 0, 5), 0);
  s1->StopRecord();
  EXPECT_TRUE(Matching(fakes.recorders[0]->Calls(), "EndStream").empty());
  s2->SetStreamInfo(12, 1, 0, 0);
  ASSERT_GT(s2->StartRecord(12, 3600, 600, "/rec", 0, 0), 0);
  s2->StopRecord();
  EXPECT_EQ(Matching(fakes.recorders[1]->Calls(), "EndStream").size(), 1u);
}

TEST_F(RtspEventsTest, PlayersAreClosedInOrderAndSoundNeedsOne) {
  QWidget area;
  area.resize(200, 100);
  EXPECT_EQ(s1->OpenSound(), -1);
  EXPECT_EQ(s1->SnapShot("/tmp/x"), -1);
  s1->SetStreamInfo(11, 1, 0, 0);
  s1->SetMediaRenderMod(&area, 1);
  s1->CreatMediaRenderCtrl();
  FakeFlowenCtrl* player = fakes.players.back();
  EXPECT_EQ(s1->OpenSound(), 0);
  player->snapshotResult = -1;
  EXPECT_EQ(s1->SnapShot("/tmp/x"), -1) << "no picture written is no success";
  // This destroys the player, so the pointer above must not be used afterwards. The calls are read
  // from the copy that the fakes keep of destroyed players.
  s1->CloseAllDecoder();
  ASSERT_EQ(fakes.destroyedPlayerCalls.size(), 1u);
  auto calls = fakes.destroyedPlayerCalls[0];
  ASSERT_GE(calls.size(), 3u);
  // Counted from the end, because only the closing order is fixed: the video decoder, the audio
  // decoder, then the player that both belong to.
  EXPECT_EQ(calls[calls.size() - 3], "CloseDecoder 1 7");
  EXPECT_EQ(calls[calls.size() - 2], "CloseDecoder 0 7");
  EXPECT_EQ(calls[calls.size() - 1], "ClosePlayer 7");
  EXPECT_EQ(calls[0], "OpenPlayer TEST");
  EXPECT_EQ(s1->m_bRenderMedia, 0);
  s1->StopAllThread();
}

TEST_F(RtspEventsTest, APlayerDestroyedWithItsWindowIsForgotten) {
  auto* area = new QWidget;
  area->resize(200, 100);
  s1->SetStreamInfo(11, 1, 0, 0);
  s1->SetMediaRenderMod(area, 1);
  s1->CreatMediaRenderCtrl();
  ASSERT_TRUE(s1->HasMainPlayer());
  // The player goes away with the area, without the session being asked. The session has to
  // notice, or the sound call below would use a dead player instead of returning -1.
  delete area;
  EXPECT_FALSE(s1->HasMainPlayer());
  EXPECT_EQ(s1->OpenSound(), -1);
  s1->StopAllThread();
}

}  // namespace

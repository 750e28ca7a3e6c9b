// The pull client's device-protocol streams (vek://, by serial) against
// devsim over loopback sockets: real H.264/H.265 decoded by FFmpeg, PTZ
// texts and talk audio seen by the device, alarms and channel states, a
// refused login, a pulled plug and a login held for minutes of injected time.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "MediaTestSupport.h"
#include "core/DeviceBlocks.h"
#include "sdk/findra/FactoryLogin.h"
#include "sdk/pulvex/CPulvexCtrl.h"
#include "sdk/pulvex/StreamParams.h"
#include "tools/cloudsim/CloudSimRendezvous.h"
#include "tools/devsim/DevSim.h"

// libx265 (devsim's H.265 encoder) keeps a few encoder allocations until
// the process ends; they are the library's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

namespace kavo::test {
namespace {

// Each device has a loopback address of its own and asks for port 0, so the tests take the real
// numbers from the running simulator through RegistryPort and VideoPort. The tests lean on details
// here: channel_states 1100 leaves channels 3 and 4 of nvr1 off, and the password of "locked"
// holds '@' and ':', which would be separators inside a url but travels as an argument of its own.
const char kDevices[] =
    "[search]\nport = 0\n[registry]\nport = 0\n"
    "[device cam1]\nkind = ipc\naddress = 127.0.0.2\nport = 0\nvideo_port = 0\nlive = 1\nserial = SN-CAM-0001\n"
    "[device cam265]\nkind = ipc\naddress = 127.0.0.3\nport = 0\nvideo_port = 0\nlive = 1\nlive_codec = H265\n"
    "[device nvr1]\nkind = nvr\naddress = 127.0.0.4\nport = 0\nvideo_port = 0\nlive = 1\nchannels = 4\n"
    "channel_states = 1100\n"
    "[device locked]\nkind = ipc\naddress = 127.0.0.5\nport = 0\nvideo_port = 0\nlive = 1\npassword = Pw-9@x:1\n"
    "[device faulty]\nkind = ipc\naddress = 127.0.0.6\nport = 0\nvideo_port = 0\nlive = 1\nstream_fault = 1\n";

// Decodes Annex-B frames with FFmpeg; counts the pictures that come out at
// the expected size.
int DecodedPictures(const char* codecText, const std::vector<std::vector<uint8_t>>& frames, int width, int height) {
  const AVCodec* codec = avcodec_find_decoder(CodecFromText(codecText));
  // Without a decoder the result is -1, which fails both the "at least 25" and the "equal to the
  // frame count" checks of the callers.
  if (!codec) return -1;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  avcodec_open2(ctx, codec, nullptr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* pic = av_frame_alloc();
  int good = 0;
  // One packet may yield no picture or several, since a decoder can hold pictures back for
  // reordering; so everything ready is taken after each packet. A picture of the wrong size adds 0
  // and the loop goes on.
  auto drain = [&] {
    while (avcodec_receive_frame(ctx, pic) == 0) good += pic->width == width && pic->height == height;
  };
  for (const auto& f : frames) {
    // The bytes are copied into a packet that FFmpeg allocates, because its decoders may read past
    // the end of the data and need the padding av_new_packet adds; a plain vector has none.
    av_new_packet(pkt, static_cast<int>(f.size()));
    memcpy(pkt->data, f.data(), f.size());
    // A packet the decoder refuses is passed over, so damage shows as a lower count and not as an
    // aborted run. The packet still belongs to this function and is released either way.
    if (avcodec_send_packet(ctx, pkt) == 0) drain();
    av_packet_unref(pkt);
  }
  // The null packet tells the decoder that the stream has ended, which makes it give out the
  // pictures it still holds. Without it the count would fall short by those, and no further packet
  // may follow it.
  avcodec_send_packet(ctx, nullptr);
  drain();
  av_frame_free(&pic);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return good;
}

// The operator's voice in a test: a known byte ramp, handed out in the
// pieces a microphone would give.
class RampTalk : public ITalkSource {
 public:
  // The counter is shared, not owned: each source made from the same counter carries the ramp on
  // where the last one stopped, instead of starting again at 0.
  explicit RampTalk(std::shared_ptr<std::atomic<int>> next) : m_next(std::move(next)) {}
  // The counter runs on without limit and only its low byte is handed out. The first call gives 0
  // to 159, the second 160 to 255 and then 0 to 63.
  std::string Take() override {
    std::string out;
    for (int i = 0; i < 160; ++i) out.push_back(static_cast<char>((*m_next)++ & 0xFF));
    return out;
  }

 private:
  std::shared_ptr<std::atomic<int>> m_next;
};

// Runs one simulator, one recording sink and one client per test. SetUp starts the simulator
// first, since MakeCtrl needs its registry port; a test that wants other options calls MakeCtrl
// again before it opens a stream.
class VekStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DevSimConfig config;
    std::string error;
    ASSERT_TRUE(ParseDevSimConfig(kDevices, config, &error)) << error;
    sim = std::make_unique<CDevSim>(config);
    // The tap is switched on before the simulator starts, so that a search for a password covers
    // every login of the test from its first byte.
    sim->SetWireTap(true);
    ASSERT_TRUE(sim->Start(&error)) << error;
    MakeCtrl(VekOptions{});
  }
  void TearDown() override {
    // TearDown also runs when an ASSERT ended SetUp early, and then there is no client yet.
    // Otherwise the client is closed before the simulator goes, so no stream sees its device
    // vanish during cleanup.
    if (ctrl) {
      ctrl->Unadvise(&sink);
      ctrl->Close();
    }
    ctrl.reset();
    sim.reset();
  }
  void MakeCtrl(VekOptions options) {
    // The old client lets go of the sink before the new one takes it, so statuses from both never
    // mix. The new client is built before the assignment destroys the old one.
    if (ctrl) ctrl->Unadvise(&sink);
    ctrl = std::make_unique<CPulvexCtrl>(PullTestTiming());
    // Whatever registry the caller put into the options is replaced, because the port is known
    // only once the simulator runs.
    options.registry = "127.0.0.1:" + std::to_string(sim->RegistryPort());
    ctrl->SetVekOptions(std::move(options));
    ctrl->Advise(&sink);
  }
  std::string VekUrl(const std::string& device, const std::string& name) {
    return "vek://" + sim->Address(device) + ":" + std::to_string(sim->VideoPort(device)) + "/" + name;
  }
  long Open(const std::string& url, const std::string& pwd = findra::GetFactoryLogin().password) {
    long id = ctrl->AddStream(url.c_str(), "admin", pwd.c_str(), 2);
    EXPECT_GT(id, 0) << url;
    return id;
  }
  bool ReadVideo(long id, size_t count, ReadFrames& frames) {
    // The count is the total held in frames, not the number of new ones. A caller that passes an
    // already filled ReadFrames has to add to its size, as the pulled-plug test does with before +
    // 10.
    return WaitUntil([&] {
      frames.Poll(*ctrl, id);
      return frames.video.size() >= count;
    });
  }
  bool WaitStatus(long id, long code, size_t count = 1) {
    // Statuses are counted from the start of the test, not from this call. Waiting for a second
    // kStatusOnline therefore needs a count of 2; with 1 the earlier one would satisfy it at once.
    return WaitUntil([&] { return sink.Of(id, code).size() >= count; });
  }

  // The client is declared last and so destroyed first, while the sink and the simulator it works
  // with still exist.
  std::unique_ptr<CDevSim> sim;
  RecordingSink sink;
  std::unique_ptr<CPulvexCtrl> ctrl;
};

// One row of the decode test. The codec text serves twice, as the value expected in the media
// parameters and as the decoder to pick; the size is likewise checked against both the parameters
// and the decoded pictures.
struct PullCase {
  const char* device;
  const char* name;
  const char* codec;
  int width, height;
};

TEST_F(VekStreamTest, StreamsDecodeByUrlForm) {
  const PullCase cases[] = {
      {"cam1", "mpeg4", "H264", 320, 240},   {"cam1", "mpeg4cif", "H264", 176, 144},
      {"cam1", "h264-D1", "H264", 320, 240}, {"cam265", "mpeg4", "H265", 320, 240},
      {"nvr1", "mpeg4-2", "H264", 320, 240},  // a recorder channel
  };
  for (const PullCase& c : cases) {
    SCOPED_TRACE(std::string(c.device) + "/" + c.name);
    long id = Open(VekUrl(c.device, c.name));
    ASSERT_EQ(ctrl->RegisterReader(id, id), 0);
    ReadFrames frames;
    // Both kinds of media must arrive. Thirty video frames leave a margin over the 25 pictures
    // asked of the decoder below.
    ASSERT_TRUE(WaitUntil([&] {
      frames.Poll(*ctrl, id);
      return frames.video.size() >= 30 && frames.audio.size() >= 5;
    })) << ::testing::PrintToString(sink.Codes(id));
    EXPECT_EQ(sink.Codes(id).front(), kStatusConnecting);
    EXPECT_TRUE(sink.HasStatus(id, kStatusOnline));
    ASSERT_FALSE(sink.media.empty());
    // The sink keeps the parameters of earlier rows too, and only the last entry belongs to this
    // stream. That holds because each row deletes its stream before the next one opens.
    const _MEDIA_PARAM& p = sink.media.back();
    EXPECT_EQ(sink.mediaTypes.back(), kMediaTypeParam);
    // This name is expected for the H.265 row as well; the codec itself is told by video.szCodec.
    EXPECT_STREQ(p.szName, "BrenloH264");
    EXPECT_STREQ(p.video.szCodec, c.codec);
    EXPECT_EQ(p.video.nWidth, c.width);
    EXPECT_EQ(p.video.nHeight, c.height);
    EXPECT_EQ(p.video.nFrameRate, 25);
    EXPECT_STREQ(p.audio.szCodec, "G711U");
    EXPECT_EQ(p.audio.nSampleRate, 8000);
    EXPECT_EQ(frames.video.front().nFlag, 1) << "video starts at a key frame";
    for (size_t i = 1; i < frames.video.size(); ++i)
      EXPECT_GT(frames.video[i].dTimestamp, frames.video[i - 1].dTimestamp);
    EXPECT_GE(DecodedPictures(c.codec, frames.videoData, c.width, c.height), 25);
    ctrl->UnregisterReader(id, id);
    ctrl->DeleteStream(id);
  }
}

TEST_F(VekStreamTest, SerialNumberStreamGoesWhereTheRegistrySays) {
  long id = ctrl->AddStreamBySerial("SN-CAM-0001", static_cast<uint16_t>(sim->VideoPort("cam1")), "mpeg4", "admin",
                                    findra::GetFactoryLogin().password.c_str(), 2);
  ASSERT_GT(id, 0);
  ASSERT_EQ(ctrl->RegisterReader(id, id), 0);
  ReadFrames frames;
  ASSERT_TRUE(ReadVideo(id, 10, frames)) << ::testing::PrintToString(sink.Codes(id));
  // Stricter than the url test: each frame read must give a picture, which can only work if the
  // first one is a key frame.
  EXPECT_EQ(DecodedPictures("H264", frames.videoData, 320, 240), static_cast<int>(frames.video.size()));
  EXPECT_TRUE(sim->Journal().WaitFor("cam1 stream open mpeg4", 1000));

  // An unknown serial reports the stream offline and keeps trying.
  long lost = ctrl->AddStreamBySerial("SN-NOBODY", 554, "mpeg4", "admin", "x", 2);
  ASSERT_GT(lost, 0);
  // A second offline status shows that the client tried again; a single one would also fit a
  // client that gave up.
  ASSERT_TRUE(WaitStatus(lost, kStatusOffline, 2));
  EXPECT_FALSE(sink.HasStatus(lost, kStatusOnline));

  // Names that are no stream name are refused at once.
  EXPECT_EQ(ctrl->AddStreamBySerial("SN-CAM-0001", 554, "mpeg4cif-10", "admin", "x", 2), 0) << "over 9 characters";
  // A refusal is the id 0, which no valid stream has, and it comes from the call itself and not as
  // a status.
  EXPECT_EQ(ctrl->AddStreamBySerial("SN-CAM-0001", 554, "a/b", "admin", "x", 2), 0);
  EXPECT_EQ(ctrl->AddStreamBySerial("", 554, "mpeg4", "admin", "x", 2), 0);
}

TEST_F(VekStreamTest, PtzTextsReachTheDeviceExactlyAndAnswersComeBack) {
  long id = Open(VekUrl("cam1", "mpeg4"));
  ASSERT_TRUE(WaitStatus(id, kStatusOnline));
  const std::string texts[] = {
      "<PTZ><cmd>up</cmd><speed>5</speed></PTZ>",
      "<PTZ><cmd>setpreset</cmd><preset>3</preset></PTZ>",
      "<PTZ><cmd>stop</cmd></PTZ>",
      "<PTZ><cmd>GetPresetList</cmd></PTZ>",
  };
  for (const auto& text : texts) EXPECT_EQ(ctrl->SendPtzCmd(id, text.c_str()), 0);
  // The request for the preset list is the last text sent, and the journal is read only after an
  // answer has come back.
  ASSERT_TRUE(WaitStatus(id, kStatusPtzAnswer));
  // The prefix "cam1 ptz " is 9 characters long, so substr(9) leaves the text exactly as the
  // device got it. Comparing whole vectors checks order, loss and doubling together.
  std::vector<std::string> seen;
  for (const auto& line : sim->Journal().Lines())
    if (line.rfind("cam1 ptz ", 0) == 0) seen.push_back(line.substr(9));
  EXPECT_EQ(seen, std::vector<std::string>(std::begin(texts), std::end(texts)));
  // The 3 looked for is the preset stored by the second text above.
  EXPECT_NE(sink.Of(id, kStatusPtzAnswer).front().text.find("3"), std::string::npos)
      << sink.Of(id, kStatusPtzAnswer).front().text;

  EXPECT_EQ(ctrl->SendPtzCmd(id, ""), -1);
  EXPECT_EQ(ctrl->SendPtzCmd(id + 100, "<PTZ><cmd>up</cmd></PTZ>"), -1) << "no such stream";
}

TEST_F(VekStreamTest, TalkAudioReachesTheDevice) {
  auto next = std::make_shared<std::atomic<int>>(0);
  VekOptions options;
  // The lambda holds the counter by value of its shared_ptr, so it lives as long as the client may
  // ask for a source.
  options.talkSource = [next](const TalkFormat&) { return std::make_unique<RampTalk>(next); };
  MakeCtrl(options);
  long id = Open(VekUrl("cam1", "mpeg4"));
  ASSERT_TRUE(WaitStatus(id, kStatusOnline));
  EXPECT_EQ(ctrl->SetTalk(id, 1), 0);
  ASSERT_TRUE(sim->Journal().WaitFor("cam1 talk on", 10000));
  // 1600 bytes are ten pieces of 160 and pass the wrap at 256 six times.
  ASSERT_TRUE(WaitUntil([&] { return sim->TalkAudio("cam1").size() >= 1600; }));
  EXPECT_EQ(ctrl->SetTalk(id, 0), 0);
  ASSERT_TRUE(sim->Journal().WaitFor("cam1 talk off", 10000));
  // The copy is taken after the device has noted the end of the talk. Byte i must be i & 0xFF, so
  // byte 300 must be 44; one lost or doubled piece of 160 shifts all that follows and fails.
  const std::string heard = sim->TalkAudio("cam1");
  for (size_t i = 0; i < heard.size(); ++i)
    ASSERT_EQ(static_cast<uint8_t>(heard[i]), i & 0xFF) << "byte " << i << " of the voice, in order";
}

TEST_F(VekStreamTest, AlarmsAndChannelStatesRaiseTheirStatuses) {
  long id = Open(VekUrl("nvr1", "mpeg4-1"));
  ASSERT_TRUE(WaitStatus(id, kStatusOnline));
  ASSERT_TRUE(sim->RaiseAlarm("nvr1", 3, 1, "motion"));
  ASSERT_TRUE(WaitStatus(id, kStatusAlarm));
  _DEV_ALARM_INFO alarm;
  // The status carries the structure as raw bytes, so it is copied into a real object instead of
  // being read through a cast pointer.
  memcpy(&alarm, sink.Of(id, kStatusAlarm).front().block.data(), sizeof alarm);
  EXPECT_EQ(alarm.nAlarmType, 3);
  EXPECT_EQ(alarm.nChannelFlag, 1);
  EXPECT_EQ(alarm.nChannel, 1);

  ASSERT_TRUE(sim->SetChannelState("nvr1", 3, true));
  // Channels count from 1 and the leftmost digit is channel 1: switching on channel 3 turns 1100
  // into 1110. The last status is taken because earlier ones stay in the sink.
  ASSERT_TRUE(WaitUntil([&] {
    auto states = sink.Of(id, kStatusChannelState);
    return !states.empty() && states.back().text == "1110";
  }));
  // A lying status text (not channel states) raises nothing.
  ASSERT_TRUE(sim->SendStatus("nvr1", 27, "1x<script>"));
  ASSERT_TRUE(sim->SetChannelState("nvr1", 3, false));
  // The last state was 1110, so 1100 can only come from the change made after the bogus text was
  // sent. Only then does the loop below look for a status that text might have raised.
  ASSERT_TRUE(WaitUntil([&] { return sink.Of(id, kStatusChannelState).back().text == "1100"; }));
  for (const auto& s : sink.Of(id, kStatusChannelState)) EXPECT_EQ(s.text.find_first_not_of("01"), std::string::npos);
}

TEST_F(VekStreamTest, RefusedLoginAndUnknownStreamReportAndNeverSendThePassword) {
  long bad = Open(VekUrl("locked", "mpeg4"), "wrong");
  // The same device accepts the right password, so the refusal of the first stream is due to its
  // password alone.
  long good = Open(VekUrl("locked", "mpeg4"), "Pw-9@x:1");
  long noStream = Open(VekUrl("nvr1", "mpeg4-4"));  // channel 4 is offline
  ASSERT_TRUE(WaitStatus(bad, kStatusAuthFailed));
  ASSERT_TRUE(WaitStatus(good, kStatusOnline));
  ASSERT_TRUE(WaitStatus(noStream, kStatusNoMedia));
  ASSERT_TRUE(WaitStatus(noStream, kStatusOffline, 2)) << "retried";
  EXPECT_FALSE(sink.HasStatus(bad, kStatusOnline));
  // Both passwords are searched for, the accepted and the refused one, and only after both logins
  // have had their outcome.
  EXPECT_EQ(sim->WireTap().find("Pw-9@x:1"), std::string::npos);
  EXPECT_EQ(sim->WireTap().find("wrong"), std::string::npos);
}

TEST_F(VekStreamTest, PulledPlugGoesOfflineAndReturnsOnline) {
  long id = Open(VekUrl("cam1", "mpeg4"));
  ASSERT_EQ(ctrl->RegisterReader(id, id), 0);
  ReadFrames frames;
  ASSERT_TRUE(ReadVideo(id, 5, frames));
  ASSERT_TRUE(sim->SetPowered("cam1", false));
  ASSERT_TRUE(WaitStatus(id, kStatusClosedByPeer));
  ASSERT_TRUE(WaitStatus(id, kStatusOffline));
  // The queue is emptied so that "before" counts all frames of the old connection. Otherwise
  // frames.video[before] could be a leftover that is no key frame.
  while (frames.Poll(*ctrl, id)) {
  }  // what was queued before the plug was pulled
  ASSERT_TRUE(sim->SetPowered("cam1", true));
  // The first online status is still in the sink, so the return is the second.
  ASSERT_TRUE(WaitStatus(id, kStatusOnline, 2));
  const size_t before = frames.video.size();
  ASSERT_TRUE(ReadVideo(id, before + 10, frames));
  EXPECT_GT(frames.video[before].dTimestamp, frames.video[before - 1].dTimestamp) << "time goes on";
  EXPECT_EQ(frames.video[before].nFlag, 1) << "the new connection starts at a key frame";
}

// A device that breaks the protocol right after the stream opened is tried
// again with the growing pause of any failure, not in a tight loop of logins.
TEST_F(VekStreamTest, ADeviceSendingProtocolErrorsIsRetriedWithBackoff) {
  long id = Open(VekUrl("faulty", "mpeg4"));
  ASSERT_TRUE(WaitStatus(id, kStatusClosedByPeer));
  const size_t before = sink.Of(id, kStatusOnline).size();
  // The condition is never true, so this simply lets the full time pass and its result is of no
  // interest.
  WaitUntil([] { return false; }, 4000);  // a window of four seconds
  // Test timing: pauses of 300, 600, 1000, 1000 ms make about five more
  // sessions in four seconds; without the backoff there were dozens.
  const size_t sessions = sink.Of(id, kStatusOnline).size() - before;
  EXPECT_GE(sessions, 2u) << "it keeps trying";
  EXPECT_LE(sessions, 8u) << "a faulty device is not hammered";
}

TEST_F(VekStreamTest, LoginOnlySessionStaysLoggedInForFiveMinutes) {
  // The client's clock is the test's: five minutes pass in steps of one
  // keep-alive interval, each answered by the device before the next.
  auto clock = std::make_shared<std::atomic<int64_t>>(0);
  VekOptions options;
  const auto start = std::chrono::steady_clock::now();
  // The client's time stands still until the loop below stores a new value. The clock is shared
  // and atomic because the client may read it from its own threads.
  options.now = [clock, start] { return start + std::chrono::milliseconds(clock->load()); };
  MakeCtrl(options);
  long id = Open(VekUrl("cam1", "mpeg4") + kLoginOnlySuffix);
  ASSERT_TRUE(WaitStatus(id, kStatusOnline));
  ASSERT_TRUE(sim->Journal().WaitFor("cam1 stream hold mpeg4", 5000));
  for (int s = 10; s <= 300; s += 10) {
    clock->store(s * 1000);
    // The third argument is the number of pings expected so far: 1 at 10 s, 30 at 300 s. Time
    // moves on only when that ping has arrived, so a slow machine cannot make the client skip an
    // interval.
    ASSERT_TRUE(sim->Journal().WaitFor("cam1 stream ping", 10000, s / 10))
        << "at " << s << " s: " << ::testing::PrintToString(sink.Codes(id)) << "\n"
        << ::testing::PrintToString(sim->Journal().Lines());
  }
  // The complete list is compared, so a silent drop and new login within the five minutes would
  // show as extra codes.
  EXPECT_EQ(sink.Codes(id), (std::vector<long>{kStatusConnecting, kStatusOnline}));
  EXPECT_TRUE(sink.media.empty()) << "a login-only session pulls no media";
  EXPECT_EQ(sim->Journal().Count("cam1 disconnect"), 0u);
}

// Cloud devices: the platform's rendezvous gives the device's address, or
// its relay carries the bytes when the direct path is refused.
class P2pStreamTest : public VekStreamTest {
 protected:
  void SetUp() override {
    VekStreamTest::SetUp();
    // A failed ASSERT in the base only leaves the base's SetUp. Without this check the lines below
    // would ask a simulator that may not exist for its ports.
    if (HasFatalFailure()) return;
    CloudSimAccount account;
    account.user = "demo";
    // Device 900001 is cam1 and 900002 is nvr1, told to the platform with the ports the simulator
    // really got.
    account.devicesXml = "<ls><DevID>900001</DevID><devip>127.0.0.2</devip><devvideoport>" +
                         std::to_string(sim->VideoPort("cam1")) + "</devvideoport></ls>" +
                         "<ls><DevID>900002</DevID><devip>127.0.0.4</devip><devvideoport>" +
                         std::to_string(sim->VideoPort("nvr1")) + "</devvideoport></ls>";
    cloud.accounts.push_back(account);
    std::string error;
    ASSERT_TRUE(rendezvous.Start(cloud, 0, 0, &error)) << error;
  }
  // The platform's url of a device, as the device settings page builds it.
  std::string P2pUrl(const std::string& devId, const std::string& suffix, int channel = -1) {
    // With suffix "cif" and channel 2 the path is mpeg4cif and "-2" follows the relay list. A
    // negative channel adds nothing, while 0 is a real channel and gives "-0".
    return "p2p://" + devId + "@" + cloud.p2pServer + "/mpeg4" + suffix + "#" + cloud.relayList +
           (channel >= 0 ? "-" + std::to_string(channel) : "");
  }
  long PlayDecoded(const std::string& url, int width, int height) {
    // The checks here are EXPECTs because a gtest ASSERT cannot be used in a function that returns
    // a value. The stream stays open, so the caller can go on using its id.
    long id = Open(url);
    EXPECT_EQ(ctrl->RegisterReader(id, id), 0);
    ReadFrames frames;
    EXPECT_TRUE(ReadVideo(id, 25, frames)) << url << ": " << ::testing::PrintToString(sink.Codes(id));
    EXPECT_EQ(DecodedPictures("H264", frames.videoData, width, height), static_cast<int>(frames.video.size())) << url;
    return id;
  }

  // Both outlive the client, which TearDown closes and destroys before any member of the fixture
  // goes.
  CloudSimConfig cloud;
  CCloudSimRendezvous rendezvous;
};

TEST_F(P2pStreamTest, DevicesPlayDirectlyOrThroughTheRelay) {
  PlayDecoded(P2pUrl("900001", ""), 320, 240);
  EXPECT_GE(rendezvous.Resolves(), 1);
  EXPECT_EQ(rendezvous.Relayed(), 0);
  // A recorder channel's sub stream, the channel after the relay list.
  PlayDecoded(P2pUrl("900002", "cif", 2), 176, 144);
  EXPECT_TRUE(sim->Journal().WaitFor("nvr1 stream open mpeg4cif-2", 1000));

  // The direct path is refused only after the two direct streams have played, so the single
  // relayed connection counted below belongs to this last stream.
  rendezvous.SetDirectRefused("900001", true);
  long relayed = PlayDecoded(P2pUrl("900001", "cif"), 176, 144);
  EXPECT_EQ(rendezvous.Relayed(), 1);
  // PTZ goes through the relay too, exactly.
  ASSERT_EQ(ctrl->SendPtzCmd(relayed, "<PTZ><cmd>left</cmd></PTZ>"), 0);
  EXPECT_TRUE(sim->Journal().WaitFor("cam1 ptz <PTZ><cmd>left</cmd></PTZ>", 10000));
}

TEST_F(P2pStreamTest, UnknownDeviceIsRetriedUntilThePlatformKnowsIt) {
  long id = Open(P2pUrl("900777", ""));
  ASSERT_TRUE(WaitStatus(id, kStatusOffline, 2));
  EXPECT_NE(sink.Of(id, kStatusOffline).front().text.find("platform"), std::string::npos);
  // The device becomes known while the stream is already retrying; the same id must go online
  // without being opened again.
  rendezvous.SetDevice("900777", "127.0.0.2", sim->VideoPort("cam1"));
  ASSERT_TRUE(WaitStatus(id, kStatusOnline));
}

TEST_F(P2pStreamTest, AnAddressOutsideTheNetworkScopeIsNeverContacted) {
  // The platform's word decides no destination the scope forbids.
  setenv("KAVO_NET_SCOPE", "loopback", 1);
  // The capture starts before the stream is opened, so the refusal cannot be logged too early to
  // be seen.
  LogCapture log;
  // The address is from a range reserved for documentation, so it belongs to no real host.
  rendezvous.SetDevice("900999", "192.0.2.10", 554);
  long id = Open(P2pUrl("900999", ""));
  ASSERT_TRUE(WaitStatus(id, kStatusOffline));
  EXPECT_NE(log.Text().find("192.0.2.10 is outside the network scope"), std::string::npos) << log.Text();
  EXPECT_FALSE(sink.HasStatus(id, kStatusOnline));
  // Nor may the client take the relay as a way round the forbidden address.
  EXPECT_EQ(rendezvous.Relayed(), 0);
  ctrl->Close();  // no stream thread logs into the capture once it is gone
}

TEST_F(P2pStreamTest, LoginOnlyFormsHoldTheLogin) {
  long camera = Open(P2pUrl("900001", "cif") + kLoginOnlySuffix);
  // Channel 0 must survive as "-0" in the stream name, unlike the camera's url, which names no
  // channel at all.
  long recorder = Open(P2pUrl("900002", "cif", 0) + kLoginOnlySuffix);
  ASSERT_TRUE(WaitStatus(camera, kStatusOnline));
  ASSERT_TRUE(WaitStatus(recorder, kStatusOnline));
  EXPECT_TRUE(sim->Journal().WaitFor("cam1 stream hold mpeg4cif", 1000));
  EXPECT_TRUE(sim->Journal().WaitFor("nvr1 stream hold mpeg4cif-0", 1000));
  EXPECT_TRUE(sink.media.empty());
}

TEST(PullUrl, DeviceProtocolForms) {
  struct Case {
    const char* url;
    bool ok;
    PullTarget::Kind kind;
    // For p2p urls this is the rendezvous server with its port still attached, as in "s:7000", and
    // the port field stays 0; for vek urls the two are split.
    const char* host;
    int port;
    const char* devId;
    const char* relays;
    // A channel written after the relay list ends up here: "/mpeg4" with "#r1:7001,r2:7001-3"
    // gives the name "mpeg4-3" and relays without the "-3".
    const char* name;
    bool loginOnly;
  } cases[] = {
      {"vek://127.0.0.2:8000/mpeg4", true, PullTarget::kVek, "127.0.0.2", 8000, "", "", "mpeg4", false},
      {"vek://h:8000/mpeg4cif-3", true, PullTarget::kVek, "h", 8000, "", "", "mpeg4cif-3", false},
      {"vek://h:8000/h264-D1", true, PullTarget::kVek, "h", 8000, "", "", "h264-D1", false},
      {"p2p://100001@127.0.0.1:7000/mpeg4cif#127.0.0.1:7001", true, PullTarget::kP2p, "127.0.0.1:7000", 0, "100001",
       "127.0.0.1:7001", "mpeg4cif", false},
      {"p2p://100002@s:7000/mpeg4#r1:7001,r2:7001-3", true, PullTarget::kP2p, "s:7000", 0, "100002", "r1:7001,r2:7001",
       "mpeg4-3", false},
      {"p2p://100001@s:7000/mpeg4cif#r:7001\r\nonlylogin=true", true, PullTarget::kP2p, "s:7000", 0, "100001", "r:7001",
       "mpeg4cif", true},
      {"p2p://100002@s:7000/mpeg4cif#r:7001-0\r\nonlylogin=true", true, PullTarget::kP2p, "s:7000", 0, "100002",
       "r:7001", "mpeg4cif-0", true},
      {"vek://h/mpeg4", false},         // no port
      {"vek://h:99999/mpeg4", false},   // port out of range
      {"vek://h:80/../../etc", false},  // not a stream name
      {"vek://u@h:80/mpeg4", false},
      {"p2p://@s/mpeg4#r", false},  // no device id
      {"p2p://d@s:7000/mpeg4#relay-2.example:7001", true, PullTarget::kP2p, "s:7000", 0, "d", "relay-2.example:7001",
       "mpeg4", false},  // a '-' of a host name is no channel
      {"p2p://d@s:7000/mpeg4#relay-2.example:7001-12", true, PullTarget::kP2p, "s:7000", 0, "d", "relay-2.example:7001",
       "mpeg4-12", false},
      {"p2p://dev@s/mpe g4#r", false},  // not a stream name
      {"p2p://de\nv@s/mpeg4#r", false},
  };
  for (const auto& c : cases) {
    PullTarget t;
    EXPECT_EQ(MakePullTarget(c.url, "admin", "pw", 1, t), c.ok) << c.url;
    // Rows that must fail leave the remaining fields zero, so their text pointers are null and
    // must not reach the comparisons below.
    if (!c.ok) continue;
    EXPECT_EQ(t.kind, c.kind) << c.url;
    EXPECT_EQ(t.host, c.host) << c.url;
    EXPECT_EQ(t.port, c.port) << c.url;
    EXPECT_EQ(t.devId, c.devId) << c.url;
    EXPECT_EQ(t.relays, c.relays) << c.url;
    EXPECT_EQ(t.streamName, c.name) << c.url;
    EXPECT_EQ(t.loginOnly, c.loginOnly) << c.url;
    EXPECT_EQ(t.user, "admin");
    EXPECT_EQ(t.pwd, "pw");
  }
}

}  // namespace
}  // namespace kavo::test

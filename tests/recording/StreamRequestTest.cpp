// Record stream requests: the address each kind of device records from,
// which record and session a request takes, and the requests refused.
#include <gtest/gtest.h>

#include "core/DeviceBlocks.h"
#include "recording/RecordStreamUrl.h"
#include "tests/recording/SchedulerTestSupport.h"

using namespace kavo::test;

namespace {

TEST(RecordStreamUrl, ByTypeModeAndStream) {
  // On a camera stream 1 means mpeg4 and 0 means mpeg4cif. A DVS ignores the stream and goes by
  // its resolution: "cif" gives h264cif, anything else is added after a dash, as in h264-720p. An
  // NVR adds its channel, here -3, and answers RTSP mode with a vek address too. An empty url
  // means that there is no address for that combination.
  struct Case {
    int devType, visit;
    const char* resolution;
    int stream;
    const char* url;  // or the stream name when bySerial
    bool bySerial;
  } cases[] = {
      {DEV_TYPE_IPC, VISIT_RTSP, "", 1, "rtsp://10.0.0.9:554/mpeg4", false},
      {DEV_TYPE_IPC, VISIT_RTSP, "", 0, "rtsp://10.0.0.9:554/mpeg4cif", false},
      {DEV_TYPE_IPC, VISIT_VEK, "", 1, "vek://10.0.0.9:554/mpeg4", false},
      {DEV_TYPE_IPC, VISIT_VEK, "", 0, "vek://10.0.0.9:554/mpeg4cif", false},
      {DEV_TYPE_IPC, VISIT_STREAM_NAME, "", 1, "mpeg4", true},
      {DEV_TYPE_IPC, VISIT_STREAM_NAME, "", 0, "mpeg4cif", true},
      {DEV_TYPE_IPC, VISIT_P2P, "", 1, "p2p://SN9@p2p.example/mpeg4#a,b", false},
      {DEV_TYPE_IPC, VISIT_P2P, "", 0, "p2p://SN9@p2p.example/mpeg4cif#a,b", false},
      {DEV_TYPE_IPC, 4, "", 1, "", false},
      {DEV_TYPE_DVS, VISIT_RTSP, "720p", 1, "rtsp://10.0.0.9:554/h264-720p", false},
      {DEV_TYPE_DVS, VISIT_RTSP, "720p", 0, "rtsp://10.0.0.9:554/h264-720p", false},
      {DEV_TYPE_DVS, VISIT_RTSP, "cif", 1, "rtsp://10.0.0.9:554/h264cif", false},
      {DEV_TYPE_DVS, VISIT_VEK, "D1", 0, "vek://10.0.0.9:554/h264-D1", false},
      {DEV_TYPE_DVS, VISIT_VEK, "cif", 0, "vek://10.0.0.9:554/h264cif", false},
      {DEV_TYPE_DVS, VISIT_STREAM_NAME, "720p", 0, "h264-720p", true},
      {DEV_TYPE_DVS, VISIT_STREAM_NAME, "cif", 1, "h264cif", true},
      {DEV_TYPE_DVS, VISIT_P2P, "", 1, "", false},
      {DEV_TYPE_NVR, VISIT_P2P, "", 1, "p2p://SN9@p2p.example/mpeg4#a,b-3", false},
      {DEV_TYPE_NVR, VISIT_P2P, "", 0, "p2p://SN9@p2p.example/mpeg4cif#a,b-3", false},
      {DEV_TYPE_NVR, VISIT_RTSP, "", 1, "vek://10.0.0.8:9000/mpeg4-3", false},
      {DEV_TYPE_NVR, VISIT_VEK, "", 0, "vek://10.0.0.8:9000/mpeg4cif-3", false},
      {DEV_TYPE_DECODER, VISIT_RTSP, "", 1, "", false},
  };
  for (const Case& c : cases) {
    DevInfo d = MakeDev("cam", "SN9", c.devType);
    std::strcpy(d.IPAddr, "10.0.0.9");
    std::strcpy(d.Resolution, c.resolution);
    std::strcpy(d.p2pSvr, "p2p.example");
    std::strcpy(d.p2pSvrList, "a,b");
    d.VisitMod = c.visit;
    // Set for every row, though only the NVR rows may show it; the other types must leave the
    // channel out.
    d.CurNVRChannel = 3;
    DevInfo r = d;  // an NVR channel's address and port are the request's own
    std::strcpy(r.IPAddr, "10.0.0.8");
    r.VideoPort = 9000;
    const StreamTarget t = RecordStreamTarget(d, r, c.stream);
    EXPECT_EQ(t.bySerial, c.bySerial) << c.url;
    EXPECT_EQ(c.bySerial ? t.name : t.url, c.url) << c.devType << "/" << c.visit << "/" << c.stream;
  }
  DevInfo longer = MakeDev("cam", "SN9", DEV_TYPE_IPC);
  longer.VisitMod = VISIT_P2P;
  std::memset(longer.p2pSvrList, 'x', 300);
  EXPECT_EQ(RecordStreamTarget(longer, longer, 1).url, "") << "an address that does not fit is none, never a cut one";
}

class StreamRequestTest : public SchedulerTest {};

// AddWatch returns -1 without a device, 0 when no session is taken, and otherwise the session
// tried, 1 or 2. That number alone is no proof of an open stream: a failed add returns 1 as well,
// and only a nonzero stream id tells them apart.
TEST_F(StreamRequestTest, RequestsFindTheirRecordAndAFreeSession) {
  EXPECT_EQ(mgr.AddWatch(nullptr, 1, 0, 0), -1);
  DevInfo* offline = Cam("off");
  offline->Online = 0;
  offline->PtzPort = 8091;  // its device control says it is gone
  EXPECT_EQ(mgr.AddWatch(offline, 1, 0, 0), 0);
  DevInfo ghost = MakeDev("ghost");
  EXPECT_EQ(mgr.AddWatch(&ghost, 1, 0, 0), 0) << "not in the device list";
  DevInfo* none = Cam("none", nullptr, DEV_TYPE_DECODER);
  EXPECT_EQ(mgr.AddWatch(none, 1, 0, 0), 0) << "no address: nothing is opened";
  EXPECT_EQ(none->pRtspEvent1->m_lStreamId, 0);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test:
  // none of the requests so far may have asked the client for a stream.
  for (const std::string& c : pulvex.Calls()) EXPECT_EQ(c.rfind("AddStream", 0), std::string::npos) << c;

  // An NVR channel is found by name, id and channel; a camera by its name.
  DevInfo* ch1 = Cam("Door", "NVR01", DEV_TYPE_NVR);
  ch1->CurNVRChannel = 1;
  DevInfo* ch2 = Cam("Door", "NVR01", DEV_TYPE_NVR);
  ch2->CurNVRChannel = 2;
  // A separate copy of the second channel. The stream is opened on the matching record in the
  // device list, and the session pointer, stream id and stream type are written back into the
  // copy, so both have to agree afterwards.
  DevInfo request = *ch2;
  EXPECT_EQ(mgr.AddWatch(&request, 0, 5, 1), 1);
  EXPECT_EQ(ch1->StreamId1, 0);
  EXPECT_NE(ch2->StreamId1, 0);
  EXPECT_EQ(request.pRtspEvent1, ch2->pRtspEvent1);
  EXPECT_EQ(request.StreamId1, ch2->StreamId1);
  EXPECT_EQ(request.CurRecStreamType, 0);
  EXPECT_EQ(ch2->pRtspEvent1->m_nStreamType, 0);
  EXPECT_EQ(ch2->pRtspEvent1->m_nRecBufTime, 5);
  EXPECT_EQ(ch2->pRtspEvent1->m_nDevType, DEV_TYPE_NVR);
  EXPECT_EQ(mgr.AddWatch(&request, 1, 0, 0), 2) << "the second session takes the next stream";
  EXPECT_EQ(mgr.AddWatch(&request, 1, 0, 0), 0) << "both sessions busy";
  // The last call is still the second session's, for stream 1 on channel 2, so the refused third
  // request never reached the client.
  EXPECT_EQ(pulvex.Calls().back(), "AddStream vek://127.0.0.1:554/mpeg4-2  0");

  // A failed add reports the session tried and leaves it free.
  pulvex.nextStreamId = -1;
  DevInfo* cam = Cam("cam");
  EXPECT_EQ(mgr.AddWatch(cam, 1, 0, 0), 1);
  // Zero marks a free session, so the client's -1 must not be stored as an id; the session would
  // look busy from then on.
  EXPECT_EQ(cam->pRtspEvent1->m_lStreamId, 0);
  EXPECT_EQ(cam->StreamId1, 0);

  // A camera without a device-control port has only its stream to tell
  // whether it is there: offline or not, its stream is asked for.
  pulvex.nextStreamId = 40;
  DevInfo* plain = Cam("plain");
  plain->Online = 0;
  plain->PtzPort = 0;
  EXPECT_EQ(mgr.AddWatch(plain, 1, 0, 0), 1);
  EXPECT_NE(plain->StreamId1, 0);
}

TEST_F(StreamRequestTest, ByLoginServerASerialStreamNeedsASerial) {
  RecordEnv e = env.Env();
  e.loginServer = [] { return true; };
  // The login server switch is set on a copy of the environment, so this test needs a manager of
  // its own; the fixture's mgr keeps its settings.
  CRecSchemeManager viaServer(nullptr, e);
  DevInfo* cam = Cam("cam");
  cam->VisitMod = VISIT_STREAM_NAME;
  // The camera was added without an id and so has no serial. The request is refused with -1, and
  // once a serial is filled in the same request takes session 1.
  EXPECT_EQ(viaServer.AddWatch(cam, 1, 0, 0), -1);
  std::strcpy(cam->DevSN, "SN1");
  EXPECT_EQ(viaServer.AddWatch(cam, 1, 0, 0), 1);
  EXPECT_EQ(pulvex.Calls().back().rfind("AddStreamBySerial SN1 554", 0), 0u) << pulvex.Calls().back();
}

TEST_F(StreamRequestTest, AnOnvifCameraRecordsItsProfileStream) {
  DevInfo* cam = Cam("onvif");
  cam->OnvifDev = 1;
  EXPECT_EQ(mgr.AddWatch(cam, 1, 0, 0), 0) << "no profiles yet: the ONVIF worker fetches them, not this lock holder";
  // Zeroed first, so that fields not set below are empty and not random.
  OnvifDevInfoBlock block{};
  block.nProfileCount = 2;
  std::strcpy(block.profiles[0].szUri, "rtsp://127.0.0.1:8554/main");
  std::strcpy(block.profiles[1].szUri, "rtsp://127.0.0.1:8554/sub");
  block.profiles[1].nWidth = 352;
  block.profiles[1].nHeight = 288;
  // The device record keeps the profiles as raw bytes, so the block is copied in whole.
  std::memcpy(cam->OnvifDevInfo, &block, sizeof block);
  // Stream 0 takes the second profile, the smaller one, and its width of 352 has to arrive in the
  // session along with the address.
  EXPECT_EQ(mgr.AddWatch(cam, 0, 0, 0), 1);
  EXPECT_EQ(pulvex.Calls().back(), "AddStream rtsp://127.0.0.1:8554/sub  0");
  EXPECT_EQ(cam->pRtspEvent1->m_OnvifProfile.width, 352);
}

}  // namespace

// Real streams from the test RTSP server into the grid's windows under the
// offscreen platform: pictures painted in every layout (with a screenshot of
// each), the layout stream rule switching real streams main -> sub -> main,
// and a server that dies and comes back.
//
// KAVO_LIVE_SHOTS=<folder> keeps the screenshots there, and with
// KAVO_LIVE_CAMERAS=<n> as many cameras as that fill the larger layouts.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/GlobalLists.h"
#include "core/NetProbe.h"
#include "core/PatrolInfo.h"
#include "core/Settings.h"
#include "core/WindowMessages.h"
#include "live/CRtspEvents.h"
#include "live/CVideoManagerDlg.h"
#include "live/CVideoWnd.h"
#include "sdk/avi/CReadAviFile.h"
#include "sdk/corda/CCordaCtrl.h"
#include "sdk/flowen/CFlowenCtrl.h"
#include "sdk/pulvex/CPulvexCtrl.h"
#include "sdk/quadro/CMP4Writer.h"
#include "sys/PeerCall.h"
#include "sys/PeerStop.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "tests/live/LiveTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/onvifsim/OnvifSim.h"
#include "tools/silentcam/SilentCamera.h"

using namespace kavo::test;

namespace {

uint64_t Painted(CVideoWnd* w) {
  CRtspEvents* s = w->RenderingSession();
  kavo::IFlowenCtrl* p = s ? s->MainPlayer() : nullptr;
  auto* player = dynamic_cast<kavo::CFlowenCtrl*>(p);
  return player ? player->GetStats().paintedFrames : 0;
}

// Share of pixels of the render area that are not black.
double LitShare(CVideoWnd* w) {
  QImage img = w->RenderArea()->grab().toImage();
  if (img.isNull()) return 0;
  long lit = 0;
  for (int y = 0; y < img.height(); y += 4)
    for (int x = 0; x < img.width(); x += 4)
      if (qGray(img.pixel(x, y)) > 24) ++lit;
  return double(lit) / ((img.height() / 4 + 1) * (img.width() / 4 + 1));
}

// An ONVIF camera's record with the login "admin" and the given password.
DevInfo OnvifDev(const char* name, const char* id, const std::string& url, const char* password) {
  DevInfo d = MakeDev(name, id);
  d.OnvifDev = 1;
  kavo::CopyField(d.OnvifSerAddr, url);
  kavo::CopyField(d.LoginName, "admin");
  kavo::CopyField(d.LoginPsw, password);
  return d;
}

class LiveVideoTest : public RtspServerTest {
 protected:
  void SetUp() override {
    RtspServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    g_nAutoSwitchStream = 1;
    g_nDefDisplayMode = 4;
    g_nShowLastFrame = 1;
    g_nCurPage = 0;
    pulvex = std::make_unique<kavo::CPulvexCtrl>(FastTiming());
    rig = std::make_unique<DeviceRig>(pulvex.get());
    mainWnd.resize(1000, 800);
    mainWnd.show();
    mgr = std::make_unique<CVideoManagerDlg>(0, 0, 1000, 800, &mainWnd, 0);
    mgr->show();
    const char* dir = std::getenv("KAVO_LIVE_SHOTS");
    shots = dir ? std::string(dir) + "/" : MakeTempDir("shots");
    std::filesystem::create_directories(shots);
  }
  void TearDown() override {
    mgr.reset();
    rig.reset();
    pulvex.reset();
    RtspServerTest::TearDown();
  }
  DevInfo* Camera(int n) {
    DevInfo d = MakeDev(("Camera " + std::to_string(n)).c_str(), ("cam-" + std::to_string(n)).c_str());
    d.VideoPort = server.Port();
    return rig->Add(d);
  }
  bool WaitPainted(CVideoWnd* w, uint64_t more = 3, int ms = 20000) {
    const uint64_t start = Painted(w);
    return WaitUntil([&] { return Painted(w) >= start + more; }, ms);
  }

  TestHost host;
  std::unique_ptr<kavo::CPulvexCtrl> pulvex;
  std::unique_ptr<DeviceRig> rig;
  QWidget mainWnd;
  std::unique_ptr<CVideoManagerDlg> mgr;
  std::string shots;
};

TEST_F(LiveVideoTest, EveryLayoutShowsLiveVideo) {
  const char* env = std::getenv("KAVO_LIVE_CAMERAS");
  const int cameras = env ? std::clamp(std::atoi(env), 1, 64) : 4;
  mgr->SetDisplayMode(64, 0, 0);
  for (int i = 0; i < cameras; ++i) ASSERT_EQ(mgr->AddWatch(i, Camera(i + 1), 0, 0, 0, 1, 0, 1), 0);
  const int modes[] = {1, 4, 6, 8, 9, 10, 13, 16, 25, 36, 49, 64};
  for (int mode : modes) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    mgr->SelectWnd(0);
    mgr->SetDisplayMode(mode, 0, 0);
    const int shown = std::min(mode, cameras);
    for (int i = 0; i < shown; ++i) {
      CVideoWnd* w = mgr->Wnd(i);
      ASSERT_TRUE(w->m_bWatching);
      EXPECT_TRUE(WaitPainted(w)) << "window " << i;
    }
    EXPECT_GT(LitShare(mgr->Wnd(0)), 0.5) << "the test pattern fills the picture";
    QImage shot = mgr->grab().toImage();
    ASSERT_TRUE(shot.save(QString::fromStdString(shots + "layout-" + std::to_string(mode) + ".png")));
  }
}

TEST_F(LiveVideoTest, FourSixteenFourSwitchesTheRealStreams) {
  DevInfo* cam = Camera(1);
  ASSERT_EQ(mgr->AddWatch(0, cam, 0, 0, 0, 1, 0, 1), 0);
  CVideoWnd* w = mgr->Wnd(0);
  auto width = [&] {
    CRtspEvents* s = w->RenderingSession();
    return s ? s->m_VideoParam.nWidth : 0;
  };
  ASSERT_TRUE(WaitUntil([&] { return width() == 320; })) << width();
  ASSERT_TRUE(WaitPainted(w));
  mgr->SetDisplayMode(16, 0, 0);
  EXPECT_STREQ(w->m_DevInfo.Resolution, "cif");
  ASSERT_TRUE(WaitUntil([&] { return width() == 160; })) << "the sub stream is half the size: " << width();
  ASSERT_TRUE(WaitPainted(w));
  mgr->SetDisplayMode(4, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return width() == 320; })) << width();
  ASSERT_TRUE(WaitPainted(w));
  QImage shot = mgr->grab().toImage();
  shot.save(QString::fromStdString(shots + "switch-back-to-4.png"));
}

TEST_F(LiveVideoTest, ALostServerShowsLostSignalUntilItReturns) {
  DevInfo* cam = Camera(1);
  ASSERT_EQ(mgr->AddWatch(0, cam, 0, 0, 0, 1, 0, 1), 0);
  CVideoWnd* w = mgr->Wnd(0);
  ASSERT_TRUE(WaitPainted(w));
  EXPECT_FALSE(w->SignalLost());
  const int port = server.Port();
  server.Kill();
  ASSERT_TRUE(WaitUntil([&] { return w->SignalLost(); }, 20000));
  // The report travels as a posted message: it may come a moment later.
  auto reportedOffline = [&] {
    for (const SeenMessage& m : host.main.Of(WM_DEV_CONNECT_STATUS))
      if (m.text == "cam-1/6" || m.text == "cam-1/75") return true;
    return false;
  };
  EXPECT_TRUE(WaitUntil(reportedOffline, 5000)) << "the device is reported offline";
  mgr->grab().toImage().save(QString::fromStdString(shots + "signal-lost.png"));
  std::string error;
  ASSERT_TRUE(server.StartAgain(port, &error)) << error;
  ASSERT_TRUE(WaitUntil([&] { return !w->SignalLost(); }, 30000));
  EXPECT_TRUE(WaitPainted(w)) << "video resumes";
  auto reportedOnline = [&] {
    for (const SeenMessage& m : host.main.Of(WM_DEV_CONNECT_STATUS))
      if (m.text == "cam-1/5") return true;
    return false;
  };
  EXPECT_TRUE(WaitUntil(reportedOnline, 5000));
}

TEST_F(LiveVideoTest, DraggedWindowsKeepPlaying) {
  DevInfo* a = Camera(1);
  DevInfo* b = Camera(2);
  mgr->AddWatch(0, a, 0, 0, 0, 1, 0, 1);
  mgr->AddWatch(3, b, 0, 0, 0, 1, 0, 1);
  ASSERT_TRUE(WaitPainted(mgr->Wnd(0)));
  ASSERT_TRUE(WaitPainted(mgr->Wnd(3)));
  mgr->Wnd(0)->DropOn(mgr->Wnd(3)->RenderArea());
  EXPECT_STREQ(mgr->Wnd(0)->m_DevInfo.DevName, "Camera 2");
  EXPECT_STREQ(mgr->Wnd(3)->m_DevInfo.DevName, "Camera 1");
  EXPECT_TRUE(WaitPainted(mgr->Wnd(0)));
  EXPECT_TRUE(WaitPainted(mgr->Wnd(3)));
  EXPECT_GT(LitShare(mgr->Wnd(3)), 0.5);
}

TEST_F(LiveVideoTest, ManualAndMp4RecordingsWriteRealFiles) {
  DevInfo* cam = Camera(1);
  ASSERT_EQ(mgr->AddWatch(0, cam, 0, 0, 0, 1, 0, 1), 0);
  CVideoWnd* w = mgr->Wnd(0);
  ASSERT_TRUE(WaitPainted(w));
  CRtspEvents* s = w->RenderingSession();
  ASSERT_NE(s, nullptr);
  // The operator's AVI recording, as the grid starts it.
  mgr->SelectWnd(0);
  mgr->OnManualRecord();
  ASSERT_EQ(w->m_bManualRecord, 1);
  const std::string aviFolder = w->m_szManualRecPath;
  // The scheduler's MP4 recording on the same session.
  const std::string mp4Folder = MakeTempDir("mp4");
  ASSERT_GT(s->StartRecord(s->m_lStreamId, 3600, 600, mp4Folder.c_str(), 1, 0), 0);
  ASSERT_TRUE(WaitPainted(w, 50));
  mgr->OnManualRecord();
  s->StopRecord();
  // Stopped recordings finish their files in the background.
  if (auto* mp4 = dynamic_cast<CMP4Writer*>(s->m_pMP4Writer)) mp4->WaitWritten();
  if (auto* avi = dynamic_cast<CCordaCtrl*>(s->m_pCordaCtrl)) avi->WaitWritten();
  EXPECT_EQ(w->m_bManualRecord, 0);

  std::vector<std::string> avis, mp4s;
  for (const auto& e : std::filesystem::directory_iterator(aviFolder))
    if (e.path().extension() == ".avi") avis.push_back(e.path().string());
  for (const auto& e : std::filesystem::directory_iterator(mp4Folder)) mp4s.push_back(e.path().filename().string());
  ASSERT_EQ(avis.size(), 1u) << aviFolder;
  CReadAviFile avi;
  ASSERT_EQ(avi.Open(avis[0]), 1);
  unsigned char type = 0;
  _VIDEO_PARAM video{};
  _AUDIO_PARAM audio{};
  avi.GetMediaParam(&type, &video, &audio);
  EXPECT_EQ(video.nWidth, 320);
  EXPECT_EQ(avi.GetMediaType(), 17) << "video and audio";
  ASSERT_EQ(mp4s.size(), 1u);
  EXPECT_EQ(mp4s[0].size(), std::string("083005-av-1.mp4").size()) << mp4s[0];
  // The operator's recording asked for audio on the session: the MP4 file has it too.
  EXPECT_EQ(mp4s[0].substr(6), "-av-1.mp4") << mp4s[0];
  EXPECT_GT(std::filesystem::file_size(mp4Folder + mp4s[0]), 1000u);
}

TEST_F(LiveVideoTest, AnOnvifCameraOpensTheStreamOfItsProfile) {
  COnvifSim::Options o;
  o.users = {{"admin", "s3cret"}};
  // The camera's profile addresses lead to the test server.
  o.rtspBase = "rtsp://127.0.0.1:" + std::to_string(server.Port());
  COnvifSim sim(o);
  ASSERT_TRUE(sim.Start());
  DevInfo* cam = rig->Add(OnvifDev("Onvif Cam", "onvif-1", sim.DeviceUrl(), "s3cret"));
  cam->pRtspEvent1->m_bOnvif = cam->pRtspEvent2->m_bOnvif = 1;
  mgr->SetDisplayMode(16, 0, 0);
  std::strcpy(cam->Resolution, "cif");
  ASSERT_EQ(mgr->AddWatch(0, cam, 0, 0, 0, 1, 0, 1), 0);
  CVideoWnd* w = mgr->Wnd(0);
  // The camera's answer comes back to the window, which then opens the stream.
  ASSERT_TRUE(WaitUntil([&] { return w->RenderingSession() != nullptr; }, 10000));
  EXPECT_FALSE(w->AwaitingCamera());
  CRtspEvents* s = w->RenderingSession();
  EXPECT_EQ(std::string(s->m_OnvifProfile.URI), server.Url("stream2")) << "the sub stream's profile";
  bool asked = false;
  for (const std::string& op : sim.Operations()) asked |= op == "GetProfiles";
  EXPECT_TRUE(asked) << "no stored profile: the camera is asked first";
  OnvifStreamInfo stored{};
  GetOnvifProfile(cam->OnvifDevInfo, 1, &stored);
  EXPECT_EQ(std::string(stored.URI), server.Url("stream2"));
  EXPECT_TRUE(WaitPainted(w)) << "the profile's stream plays";
  ASSERT_TRUE(WaitUntil([&] { return s->m_VideoParam.nWidth != 0; }));
  // The simulated profile claims a larger picture than the stream has: the
  // stream's own size wins (it goes into the recordings' headers).
  ASSERT_NE(stored.width, 160);
  EXPECT_EQ(s->m_VideoParam.nWidth, 160) << "the stream's own size, not the profile's";
  EXPECT_EQ(s->m_VideoParam.nHeight, 120);
}

// A camera that takes the connection and never answers holds nothing up:
// its window says it waits, the next window plays, and the close of the
// waiting window lets go of the question.
TEST_F(LiveVideoTest, AWindowWaitsForASilentCameraWhileTheNextOnePlays) {
  kavo::test::CSilentCamera silent;
  ASSERT_TRUE(silent.Start());
  DevInfo* cam = rig->Add(OnvifDev("Silent Cam", "onvif-silent", silent.DeviceUrl(), "admin"));
  mgr->SetDisplayMode(4, 0, 0);
  ASSERT_EQ(mgr->AddWatch(0, cam, 0, 0, 0, 1, 0, 1), 0);
  ASSERT_EQ(mgr->AddWatch(1, Camera(1), 0, 0, 0, 1, 0, 1), 0);
  CVideoWnd* waiting = mgr->Wnd(0);
  EXPECT_TRUE(waiting->AwaitingCamera());
  EXPECT_TRUE(waiting->m_bWatching) << "the window is the camera's: it is saved with the others";
  EXPECT_EQ(waiting->NoticeText(), LoadString(1909));
  EXPECT_TRUE(WaitPainted(mgr->Wnd(1))) << "the other camera plays meanwhile";
  ASSERT_TRUE(mgr->grab().toImage().save(QString::fromStdString(shots + "waiting-for-camera.png")));
  EXPECT_TRUE(WaitUntil([&] { return silent.Accepted() > 0; }));
  EXPECT_TRUE(waiting->AwaitingCamera());
  EXPECT_EQ(waiting->NoticeText(), LoadString(1909));
  mgr->SaveWatchStatus();
  bool saved = false;
  for (const RecoverInfo& r : g_lstRecoverInfo) saved |= r.WndNo == 0 && std::string(r.DevId) == "onvif-silent";
  EXPECT_TRUE(saved);
  // The same in English, as an operator with the English interface sees it.
  ASSERT_TRUE(kavo::SelectLanguage(1));
  waiting->StopWatch(1);
  ASSERT_EQ(mgr->AddWatch(0, cam, 0, 0, 0, 1, 0, 1), 0);
  EXPECT_EQ(waiting->NoticeText().toStdString(), "Waiting for the camera to answer…");
  ASSERT_TRUE(mgr->grab().toImage().save(QString::fromStdString(shots + "waiting-for-camera-en.png")));
  kavo::SelectLanguage(0);
  waiting->StopWatch(1);
  EXPECT_FALSE(waiting->AwaitingCamera());
  EXPECT_TRUE(waiting->NoticeText().isEmpty());
  // The close's stop ends the question still with the camera.
  kavo::StopPeerExchanges();
  kavo::JoinPeerCalls();
  kavo::ResumePeerExchanges();
  EXPECT_EQ(kavo::PeerCallsRunning(), 0);
}

}  // namespace

namespace {

// A tour over three cameras of the test server in one window: each point
// opens and paints its real stream; an offline camera is skipped. The tour
// timer's tick is called by the test, so the dwell is counted exactly.
TEST_F(LiveVideoTest, ATourCyclesRealStreamsAndSkipsAnOfflineCamera) {
  DevInfo* a = Camera(1);
  DevInfo* b = Camera(2);
  DevInfo* c = Camera(3);
  PatrolInfo tour{};
  std::strcpy(tour.DecodeName, "Player-1");
  for (DevInfo* d : {a, b, c}) {
    PatrolPointInfo p;
    std::memset(&p, 0, sizeof p);
    std::strcpy(p.StayTime, "10");
    std::strcpy(p.DevName[0], d->DevName);
    tour.lstPoint.push_back(p);
  }
  PatrolList() = {tour};
  mgr->OnPatrol();
  CVideoWnd* w = mgr->Wnd(0);
  auto tick = [&](int seconds) {
    for (int s = 0; s < seconds; ++s) mgr->OnPatrolTimer();
  };
  tick(1);
  ASSERT_STREQ(w->m_DevInfo.DevName, "Camera 1");
  EXPECT_TRUE(WaitPainted(w));
  b->PtzPort = 8091;
  b->Online = 0;  // its device control says it went away
  tick(10);
  ASSERT_STREQ(w->m_DevInfo.DevName, "Camera 3") << "the offline camera is skipped";
  EXPECT_TRUE(WaitPainted(w));
  b->Online = 1;
  tick(10);
  ASSERT_STREQ(w->m_DevInfo.DevName, "Camera 1");
  EXPECT_TRUE(WaitPainted(w));
  tick(10);
  ASSERT_STREQ(w->m_DevInfo.DevName, "Camera 2") << "back online, back in the tour";
  EXPECT_TRUE(WaitPainted(w));
  EXPECT_TRUE(mgr->m_PatrolState[0].bActive);
  mgr->grab().toImage().save(QString::fromStdString(shots + "tour.png"));
  PatrolList().clear();
}

}  // namespace

/*
 * Drives a record scheduler by hand on the test's own thread. A test sets the clock, runs a pass,
 * hands the streams that pass opened their media parameters, and runs another pass that can act on
 * them. The device and strategy lists are globals shared with the code under test, so passes,
 * walks over the devices and the final clearing of strategies hold g_csDevInfo, while the clock
 * has a lock of its own in the test environment.
 */
#include "tests/recording/SchedulerTestSupport.h"

#include <cstring>

#include "recording/RecordPaths.h"

namespace kavo::test {

_MEDIA_PARAM H264Param(int w, int h) {
  _MEDIA_PARAM p;
  std::memset(&p, 0, sizeof p);
  std::strcpy(p.szName, kavo::kMediaParamName);
  p.bHaveVideo = 1;
  std::strcpy(p.video.szCodec, "H264");
  p.video.nWidth = w;
  p.video.nHeight = h;
  p.video.nFrameRate = 25;
  return p;
}

SchedulerTest::SchedulerTest() {
  d1 = tree.Make("d1");
  d2 = tree.Make("d2");
  d3 = tree.Make("d3");
}

SchedulerTest::~SchedulerTest() {
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  ClearSchemes();
}

void SchedulerTest::At(const std::tm& t) {
  std::lock_guard<std::mutex> g(env.lock);
  env.now = t;
}

void SchedulerTest::Pass() {
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  mgr.Pass();
}

void SchedulerTest::Feed() {
  // The ids are collected under the device lock and raised after it is released, so the media
  // callbacks do not start with that lock held by this thread.
  std::vector<long> ids;
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (const DevInfo& d : g_lstDevInfo)
      for (CRtspEvents* s : {d.pRtspEvent1, d.pRtspEvent2})
        if (s && s->m_lStreamId != 0 && !SessionHasMediaParam(s)) ids.push_back(s->m_lStreamId);
  }
  for (long id : ids) pulvex.RaiseMediaRecv(id, H264Param());
}

void SchedulerTest::Settle() {
  Pass();
  Feed();
  Pass();
}

DevInfo* SchedulerTest::Cam(const char* name, const char* id, int type) {
  DevInfo d = MakeDev(name, id, type);
  d.CurStoragePath = 1;
  return rig.Add(d);
}

DevInfo* SchedulerTest::DayCam(const char* name, RecSchemeInfo** scheme) {
  DevInfo* cam = Cam(name);
  RecSchemeInfo* s = AddScheme("day", 0, d1);
  s->lstRecTime.push_back(Slot(1, 8, 8, 0, 0, 9, 0, 0));
  Join(s, cam);
  At(8, 30, 0);
  if (scheme) *scheme = s;
  return cam;
}

void SchedulerTest::Join(RecSchemeInfo* s, const DevInfo* dev) {
  DevInfo member = *dev;
  // The strategy's copy must not hold the sessions; they stay reachable through the record it was
  // copied from.
  member.pRtspEvent1 = member.pRtspEvent2 = nullptr;
  s->lstDevInfo.push_back(member);
}

FakeCordaCtrl* SchedulerTest::Recorder(const DevInfo* dev, int session) {
  CRtspEvents* s = session == 1 ? dev->pRtspEvent1 : dev->pRtspEvent2;
  // Unchecked cast: it relies on the session holding a fake recorder. A session number other than
  // 1 means the second.
  return static_cast<FakeCordaCtrl*>(s->m_pCordaCtrl);
}

std::vector<std::string> SchedulerTest::RecorderCalls(const DevInfo* dev, const std::string& prefix) {
  std::vector<std::string> out;
  for (int n = 1; n <= 2; ++n)
    for (const std::string& c : Recorder(dev, n)->Calls())
      if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
  return out;
}

std::string SchedulerTest::Day(const std::string& root, const char* devFolder, const char* type, int y, int m,
                               int d) const {
  return RecordDayFolder(root, devFolder, type, y, m, d) + "/";
}

}  // namespace kavo::test

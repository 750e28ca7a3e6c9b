#pragma once
// Strategy recordings of real streams, shared by the tests that need a tree
// the recorder really wrote: the test RTSP server's cameras, the real pull
// client, recorder and MP4 writer, and the scheduler's own thread on a
// fixed day (2024-03-07).
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "core/GlobalLists.h"
#include "live/CRtspEvents.h"
#include "recording/CRecSchemeManager.h"
#include "recording/RecordPaths.h"
#include "sdk/corda/CCordaCtrl.h"
#include "sdk/pulvex/CPulvexCtrl.h"
#include "sdk/quadro/CMP4Writer.h"
#include "tests/live/LiveTestSupport.h"
#include "tests/recording/RecordTestSupport.h"

namespace kavo::test {

class ScheduledStreamsTest : public RtspServerTest {
 protected:
  void SetUp() override {
    RtspServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    CRtspEvents::SetComponents({});
    pulvex = std::make_unique<kavo::CPulvexCtrl>(FastTiming());
    rig = std::make_unique<DeviceRig>(pulvex.get());
    root = tree.Make("disk");
    env.now = LocalTime(2024, 3, 7, 12, 0, 0);
  }
  void TearDown() override {
    if (scheduler) scheduler->StopThread();
    {
      std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
      ClearSchemes();
    }
    rig.reset();
    if (pulvex) pulvex->Close();
    pulvex.reset();
    RtspServerTest::TearDown();
  }
  DevInfo* Camera(const char* name) {
    DevInfo d = MakeDev(name);
    d.VideoPort = server.Port();
    d.CurStoragePath = 1;
    return rig->Add(d);
  }
  RecSchemeInfo* Strategy(const char* name, int recordType, DevInfo* member) {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    RecSchemeInfo* s = AddScheme(name, 0, root);
    s->ReccordType = recordType;
    s->lstRecTime.push_back(Slot(1, 8, 0, 0, 0, 23, 59, 59));
    DevInfo m = *member;
    m.pRtspEvent1 = m.pRtspEvent2 = nullptr;
    s->lstDevInfo.push_back(m);
    return s;
  }
  void RunScheduler() {
    RecordEnv e = env.Env();
    e.passMs = 50;
    scheduler = std::make_unique<CRecSchemeManager>(nullptr, e);
    ASSERT_EQ(scheduler->StartThread(), 0);
  }
  bool Recording(DevInfo* d) {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    return d->IsRecording == 1;
  }
  // Ends the recordings as the main window's exit does, and lets the
  // writers finish their files.
  void StopAll() {
    scheduler->StopThread();
    for (RecSchemeInfo* s : g_lstRecSchemeInfo) scheduler->OnStopRecord(s, s->SchemeName, 0);
    for (const DevInfo& d : g_lstDevInfo)
      for (CRtspEvents* s : {d.pRtspEvent1, d.pRtspEvent2}) {
        if (auto* c = dynamic_cast<CCordaCtrl*>(s->m_pCordaCtrl)) c->WaitWritten();
        if (auto* w = dynamic_cast<CMP4Writer*>(s->m_pMP4Writer)) w->WaitWritten();
      }
  }
  std::string DayOf(const char* dev) const { return RecordDayFolder(root, dev, "Schedule", 2024, 3, 7); }

  TestEnv env;
  TempTree tree;
  std::string root;
  std::unique_ptr<kavo::CPulvexCtrl> pulvex;
  std::unique_ptr<DeviceRig> rig;
  std::unique_ptr<CRecSchemeManager> scheduler;
};

}  // namespace kavo::test

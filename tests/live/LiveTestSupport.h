#pragma once
// Helpers of the live-video tests: a main window that records what it is
// posted, a host that records the calls the live classes make of it, and
// stream sessions built on recording fakes with a clock the test moves.
#include <QWidget>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "core/Records.h"
#include "live/CRtspEvents.h"
#include "live/ILiveHost.h"
#include "sdk/corda/FakeCordaCtrl.h"
#include "sdk/flowen/FakeFlowenCtrl.h"
#include "sdk/pulvex/CPulvexStream.h"
#include "sdk/quadro/FakeMP4Writer.h"
#include "sys/MsgTarget.h"
#include "tests/live/LiveHostBase.h"
#include "tests/media/MediaTestSupport.h"

namespace kavo::test {

// One message as the recording target saw it, with its payload described.
struct SeenMessage {
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::string text;  // payload as text: DevId, message text, or "kind/id/devid/type"
};

class RecordingTarget : public CMsgTarget {
 public:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  std::vector<SeenMessage> seen;
  std::vector<SeenMessage> Of(UINT msg) const;
  unsigned long alarmCount = 0;  // alarms the WM_DEV_ALARM messages stand for
};

// A host whose windows are recording targets and whose calls are kept as text.
class TestHost : public LiveHostBase {
 public:
  TestHost();
  ~TestHost() override;
  CMsgTarget* MainWnd() override { return &main; }
  CMsgTarget* PtzPanel() override { return withPanels ? &ptz : nullptr; }
  CMsgTarget* MaintenancePage() override { return withPanels ? &maint : nullptr; }
  CMsgTarget* RecordSearchPage() override { return withPanels ? &search : nullptr; }
  void RefreshDevStatus() override { calls.push_back("RefreshDevStatus"); }
  void SetActiveVideoMgr(CVideoManagerDlg* mgr) override { activeMgr = mgr; }
  void SelectDevTreeItem(const DevInfo& dev) override {
    calls.push_back(std::string("SelectDevTreeItem ") + dev.DevName);
  }
  void ResetNVRSpeak(int v) override { calls.push_back("ResetNVRSpeak " + std::to_string(v)); }
  void OnNVRSpeakParam(long id, std::string text) override {
    calls.push_back("OnNVRSpeakParam " + std::to_string(id) + " " + text);
  }
  void OnNVRSpeakMediaData(long id, const unsigned char*, long len, const unsigned char*) override {
    calls.push_back("OnNVRSpeakMediaData " + std::to_string(id) + " " + std::to_string(len));
  }
  void SetToolbarFace(ToolbarButton b, int png, int tip) override;
  std::string StorageFolder() override { return storage; }
  bool IsBroadcastOn() override { return broadcast; }
  bool HasRecordSearchPage() override { return withPanels; }
  void OnMediaDataRecv(long id, const unsigned char*, long len, const unsigned char*, long flag) override {
    calls.push_back("OnMediaDataRecv " + std::to_string(id) + " " + std::to_string(len) + " " + std::to_string(flag));
  }
  void OnMediaParamRecv(long id, std::string text, int kind) override {
    calls.push_back("OnMediaParamRecv " + std::to_string(id) + " " + text + " " + std::to_string(kind));
  }
  void OnDevReplayStop(long id, long status, long value) override {
    calls.push_back("OnDevReplayStop " + std::to_string(id) + " " + std::to_string(status) + " " +
                    std::to_string(value));
  }
  void OnDownloadByTimeProgress(long id, long value) override {
    calls.push_back("OnDownloadByTimeProgress " + std::to_string(id) + " " + std::to_string(value));
  }
  void RelkSetRealDataCallback(const char* key, int type, int context, void* player) override {
    calls.push_back(std::string("RelkSetRealDataCallback ") + key + " " + std::to_string(type) + " " +
                    std::to_string(context) + (player ? " player" : " null"));
  }
  void RelkInviteCloseDeviceVideo(intptr_t login, const char* key, int type, int context) override {
    calls.push_back("RelkInviteCloseDeviceVideo " + std::to_string(login) + " " + key + " " + std::to_string(type) +
                    " " + std::to_string(context));
  }
  void RelkInviteDeviceVideo(intptr_t login, const char* key, int type, int context) override {
    calls.push_back("RelkInviteDeviceVideo " + std::to_string(login) + " " + key + " " + std::to_string(type) + " " +
                    std::to_string(context));
  }
  void RefreshVssState() override { calls.push_back("RefreshVssState"); }
  bool Called(const std::string& prefix) const;

  RecordingTarget main, ptz, maint, search;
  bool withPanels = true;
  bool broadcast = false;
  std::vector<std::string> calls;
  std::string storage;
  CVideoManagerDlg* activeMgr = nullptr;
  int talkFace = 0, soundFace = 0, recordFace = 0, recordTip = 0, tourFace = 0;
};

// Stream sessions built on fakes. The fakes stay owned by their sessions;
// the lists point at them while the sessions live. Players report their
// calls to playerCalls when they are destroyed.
class FakeComponents {
 public:
  FakeComponents();
  ~FakeComponents();
  std::vector<FakeFlowenCtrl*> players;
  std::vector<FakeCordaCtrl*> recorders;
  std::vector<FakeMP4Writer*> writers;
  std::vector<std::vector<std::string>> destroyedPlayerCalls;
  std::atomic<int64_t> ticks{1000};
  std::tm localTime{};
  long nextRenderId = 7;
};

// Device records in g_lstDevInfo, each with its two stream sessions on the
// given pull client (advised on it). The rig deletes the sessions and empties
// the list when it goes: declare it before the grids that borrow them.
class DeviceRig {
 public:
  explicit DeviceRig(kavo::IPulvexCtrl* pulvex);
  ~DeviceRig();
  DevInfo* Add(DevInfo dev);
  DevInfo* Find(const char* name);

 private:
  kavo::IPulvexCtrl* m_pulvex;
  std::vector<CRtspEvents*> m_sessions;
};

// Pull-client timing for tests of real streams: short time-outs and retries,
// so a lost server is seen and found again within a test.
kavo::CPulvexStream::Timing FastTiming();

// A zero-filled device record with its name, id and address set.
DevInfo MakeDev(const char* name, const char* id = nullptr, int type = DEV_TYPE_IPC);

// Calls that begin with prefix.
std::vector<std::string> Matching(const std::vector<std::string>& calls, const std::string& prefix);

}  // namespace kavo::test

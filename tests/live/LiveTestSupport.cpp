#include "tests/live/LiveTestSupport.h"

#include <cstring>

#include "core/DeviceBlocks.h"
#include "core/GlobalLists.h"
#include "core/WindowMessages.h"
#include "live/LiveMessages.h"

namespace kavo::test {

LRESULT RecordingTarget::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  SeenMessage m{msg, wParam, lParam, {}};
  switch (msg) {
    case WM_DEV_CONNECT_STATUS:
      if (auto* p = MsgPayload<DevConnectStatusMsg>(lParam)) m.text = p->DevId + "/" + std::to_string(p->nCode);
      break;
    case WM_DEV_ALARM:
      if (auto* p = MsgPayload<DevAlarmMessage>(lParam)) {
        // A count of zero still stands for one alarm: messages with nCount 0 and 3 bring
        // alarmCount to 4.
        alarmCount += p->nCount ? p->nCount : 1;
        m.text = std::to_string(p->src.nKind) + "/" + std::to_string(p->src.nMirtelId) + "/" + p->src.szDevId + "/" +
                 std::to_string(p->info.nAlarmType);
      }
      break;
    case WM_PTZ_RESPONSE:
      if (auto* p = MsgPayload<PtzResponseMsg>(lParam))
        m.text = std::to_string(p->nMirtelId) + "/" + p->DevId + "/" + p->text;
      break;
    case WM_AUX_RESPONSE_TEXT:
    case WM_NVR_CHANNEL_COUNT:
    case WM_DEV_DOWNLOAD_PROGRESS:
    case WM_REMOTE_RECFILE_RESPONSE:
    case WM_NVR_RECFILE_RESPONSE:
      if (auto* p = MsgPayload<LiveTextMsg>(lParam)) m.text = p->text;
      break;
    case WM_MAINT_AUX_RESPONSE:
      // Only for these two wParam values is lParam read as a MaintAuxResponseMsg; with others the
      // message is recorded with empty text.
      if (wParam == 1012 || wParam == 1014)
        if (auto* p = MsgPayload<MaintAuxResponseMsg>(lParam))
          m.text = std::to_string(p->nMirtelId) + "/" + std::to_string(p->nCodeWord) + "/" + p->text;
      break;
    default: break;
  }
  seen.push_back(m);
  return 0;
}

std::vector<SeenMessage> RecordingTarget::Of(UINT msg) const {
  std::vector<SeenMessage> out;
  for (const SeenMessage& m : seen)
    if (m.msg == msg) out.push_back(m);
  return out;
}

TestHost::TestHost() { SetLiveHost(this); }
// Clears the global host instead of restoring an earlier one, so two TestHosts must not overlap.
TestHost::~TestHost() { SetLiveHost(nullptr); }

void TestHost::SetToolbarFace(ToolbarButton b, int png, int tip) {
  switch (b) {
    case ToolbarButton::Talk: talkFace = png; break;
    case ToolbarButton::Sound: soundFace = png; break;
    case ToolbarButton::Record:
      recordFace = png;
      recordTip = tip;
      break;
    case ToolbarButton::Tour: tourFace = png; break;
  }
}

// Matches by prefix, so "ResetNVRSpeak 1" also finds "ResetNVRSpeak 12"; give the full text where
// that matters.
bool TestHost::Called(const std::string& prefix) const {
  for (const std::string& c : calls)
    if (c.rfind(prefix, 0) == 0) return true;
  return false;
}

FakeComponents::FakeComponents() {
  CRtspEvents::Components c;
  c.player = [this](QWidget* parent) -> kavo::IFlowenCtrl* {
    auto* p = new FakeFlowenCtrl(parent);
    p->renderId = nextRenderId++;
    // The calls are copied out here because the entry in players is not removed and dangles once
    // the player is destroyed.
    p->onDestroy = [this](const std::vector<std::string>& calls) { destroyedPlayerCalls.push_back(calls); };
    players.push_back(p);
    return p;
  };
  c.recorder = [this]() -> ICordaCtrl* {
    auto* r = new FakeCordaCtrl;
    recorders.push_back(r);
    return r;
  };
  c.mp4 = [this]() -> IMP4Writer* {
    auto* w = new FakeMP4Writer;
    writers.push_back(w);
    return w;
  };
  c.ticks = [this] { return ticks.load(); };
  c.localTime = [this] { return localTime; };
  CRtspEvents::SetComponents(std::move(c));
}

// The factories capture this, so they are replaced before the object's lists and clock go away.
FakeComponents::~FakeComponents() { CRtspEvents::SetComponents({}); }

DeviceRig::DeviceRig(kavo::IPulvexCtrl* pulvex) : m_pulvex(pulvex) { g_lstDevInfo.clear(); }

DeviceRig::~DeviceRig() {
  for (CRtspEvents* s : m_sessions) {
    // Unadvised before the delete, so the pull client is not left holding a deleted session.
    m_pulvex->Unadvise(s);
    delete s;
  }
  g_lstDevInfo.clear();
}

DevInfo* DeviceRig::Add(DevInfo dev) {
  dev.pRtspEvent1 = new CRtspEvents(nullptr, m_pulvex);
  dev.pRtspEvent2 = new CRtspEvents(nullptr, m_pulvex);
  for (CRtspEvents* s : {dev.pRtspEvent1, dev.pRtspEvent2}) {
    m_pulvex->Advise(s);
    m_sessions.push_back(s);
  }
  // The list stores a copy, so both session pointers must be set before this. Callers keep the
  // returned address across later Adds, which relies on the list not moving its elements.
  g_lstDevInfo.push_back(dev);
  return &g_lstDevInfo.back();
}

DevInfo* DeviceRig::Find(const char* name) {
  for (DevInfo& d : g_lstDevInfo)
    if (std::strcmp(d.DevName, name) == 0) return &d;
  return nullptr;
}

kavo::CPulvexStream::Timing FastTiming() {
  kavo::CPulvexStream::Timing t;
  t.openTimeoutMs = 3000;
  t.readTimeoutMs = 1500;
  t.firstRetryMs = 300;
  t.maxRetryMs = 600;
  return t;
}

DevInfo MakeDev(const char* name, const char* id, int type) {
  DevInfo d = MakeZeroDevInfo();
  // Copying at most size - 1 bytes into a zeroed record keeps the last byte as terminator; longer
  // names are cut. A null id falls back to the name.
  std::strncpy(d.DevName, name, sizeof d.DevName - 1);
  std::strncpy(d.DevId, id ? id : name, sizeof d.DevId - 1);
  std::strncpy(d.IPAddr, "127.0.0.1", sizeof d.IPAddr - 1);
  d.DevType = type;
  d.VideoPort = 554;
  d.Online = 1;
  return d;
}

std::vector<std::string> Matching(const std::vector<std::string>& calls, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& c : calls)
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  return out;
}

}  // namespace kavo::test

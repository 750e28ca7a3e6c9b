// The device connections (CDevTree::Init) and the cloud state poll.
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/WindowMessages.h"
#include "devices/CDevTree.h"
#include "devices/COnvifMonitor.h"
#include "devices/CStreamSessions.h"
#include "devices/CloudDevState.h"
#include "devices/DevLogin.h"
#include "devices/DevTreeRules.h"
#include "devices/IDevicesHost.h"
#include "live/CMirtelEvents.h"
#include "live/LiveControls.h"
#include "sdk/flowen/CMicTalkSource.h"
#include "sdk/mirtel/MirtelCtrl.h"
#include "sdk/pulvex/CPulvexCtrl.h"
#include "sys/MsgTarget.h"
#include "sys/ThreadAltStack.h"

namespace {

constexpr int kReplySize = 20480;  // the capacity given; one byte more ends the text

// Creates the process's controls once; a second start reuses them.
void CreateControls() {
  // Talk on a stream of the own protocol and an audio broadcast carry the
  // operator's microphone.
  const kavo::TalkSourceFactory microphone = &kavo::CMicTalkSource::Open;
  if (!g_pMirtelCtrl) {
    MirtelOptions options;
    options.voiceSource = microphone;
    g_pMirtelCtrl = new CMirtelCtrl(options);
  }
  if (!g_pMirtelEvents) {
    g_pMirtelEvents = new CMirtelEvents;
    if (g_pMirtelCtrl) g_pMirtelCtrl->Advise(g_pMirtelEvents);
  }
  if (!g_pPulvexCtrl) {
    auto* pulvex = new kavo::CPulvexCtrl;
    kavo::VekOptions options;
    options.talkSource = microphone;
    pulvex->SetVekOptions(std::move(options));
    g_pPulvexCtrl = pulvex;
  }
}

}  // namespace

int CDevTree::Init() {
  WriteLog(6, "CDevTree::Init(): Begin initialize... ... ");
  CreateControls();
  std::string lastAddress;
  // Cameras without a device-control port are told one by one up to a
  // few, the rest in one line: a line costs a write, and thousands of them
  // held the start.
  constexpr int kNamedWithoutPort = 10;
  int withoutPort = 0;
  const char* const prefix = "CDevTree::Init():Add a device channel";
  const auto login = [&](DevInfo& dev, int flags) {
    LoginDevice(dev, prefix, flags | kLoginQuiet);
    if (dev.pMirtelCtrl && LacksControlPort(dev, flags) && ++withoutPort <= kNamedWithoutPort)
      LogNoControlPort(prefix, dev);
  };
  JoinStateThread();
  m_lstPollDev.clear();
  for (DevInfo& dev : g_lstDevInfo) {
    dev.pMirtelCtrl = g_pMirtelCtrl;
    dev.pMirtelEvents = g_pMirtelEvents;
    CStreamSessions::Instance().CreateFor(dev, g_pPulvexCtrl);
    if (dev.nPltDev == 1 || dev.UseP2P != 0) {
      const std::string url = P2pLoginUrl(dev);
      if (!url.empty() && g_pPulvexCtrl)
        dev.LoginStreamId = static_cast<int32_t>(
            g_pPulvexCtrl->AddStream(url.c_str(), dev.LoginName, dev.LoginPsw, dev.RtpOverRtsp));
    }
    if (g_nLoginType != 0) continue;
    if (dev.UseP2P != 0) {
      if (dev.DevType == DEV_TYPE_IPC || dev.DevType == DEV_TYPE_NVR) m_lstPollDev.push_back(dev);
      continue;
    }
    if (dev.OnvifDev == 1) {
      for (CRtspEvents* s : {dev.pRtspEvent1, dev.pRtspEvent2})
        if (s) s->m_bOnvif = 1;
      // A camera whose service address is not known yet is registered by the
      // information thread once it has found the address.
      if (dev.OnvifSerAddr[0]) AddOnvifDev(&dev);
      continue;
    }
    if (dev.DevType == DEV_TYPE_DVS) {
      // The stream records of one video server share its single login.
      if (lastAddress == dev.IPAddr) continue;
      login(dev, kLoginAllowNat);
      lastAddress = dev.IPAddr;
      continue;
    }
    login(dev, kLoginAllowNat | kLoginTimeSync);
  }
  if (withoutPort > kNamedWithoutPort) LogNoControlPort(prefix, withoutPort - kNamedWithoutPort);
  if (!m_lstPollDev.empty()) m_stateThread = std::thread([this] { DevStateThread(); });
  return 0;
}

int CDevTree::DevStateThread() {
  kavo::InstallThreadAltStack();
  std::this_thread::sleep_for(std::chrono::milliseconds(m_nPollDelayMs));
  auto reply = std::make_unique<char[]>(kReplySize + 1);
  for (DevInfo& copy : m_lstPollDev) {
    if (IsNvrChannel(copy)) continue;
    std::memset(reply.get(), 0, kReplySize + 1);
    unsigned size = kReplySize;
    const std::string host = PlatformHost(copy.DevDomainName);
    if (DevicesHost().CloudGetDevInfo(host.c_str(), 80, copy.DevId, copy.LoginName, copy.LoginPsw, reply.get(),
                                      &size) != 0)
      continue;
    reply[std::min<unsigned>(size, kReplySize)] = '\0';
    ApplyCloudDevState(reply.get(), copy, m_lstPollDev);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (const DevInfo& copy : m_lstPollDev)
      for (DevInfo& dev : g_lstDevInfo)
        if (dev.DevType == copy.DevType && dev.CurNVRChannel == copy.CurNVRChannel &&
            std::strcmp(dev.DevId, copy.DevId) == 0) {
          dev.Online = copy.Online;
          break;
        }
  }
  m_lstPollDev.clear();
  PostMessage(DevicesHost().MainTarget(), WM_REFRESH_DEVTREE);
  return 0;
}

void CDevTree::JoinStateThread() {
  if (m_stateThread.joinable()) m_stateThread.join();
}

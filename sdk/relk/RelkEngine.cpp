// What the engine's two sides share: the peer check's answer, the links'
// keeper (pings, silent links, links that never log in, finished threads)
// and the posts to the message window. The serving side is in
// RelkEngineServing.cpp, the consuming side in RelkEngineConsuming.cpp, the
// relaying of one through the other in RelkEngineChains.cpp.
#include "sdk/relk/RelkEngine.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "core/AppUtils.h"
#include "core/Log.h"
#include "sdk/relk/RelkEnginePeer.h"
#include "sys/MsgTarget.h"

namespace kavo::relk {

std::string AddressText(uint32_t source) {
  char text[INET_ADDRSTRLEN] = "";
  in_addr addr{source};
  inet_ntop(AF_INET, &addr, text, sizeof text);
  return text;
}

void TerminateTexts(UINT msg, void* block) {
  auto* key = static_cast<char*>(block);
  key[kRelkKeySize - 1] = '\0';
  switch (msg) {
    case WM_RELK_REQ_PTZ_PRESET:
    case WM_RELK_RSP_PRESET_LIST:
      static_cast<_RELK_PRESET_BLOCK*>(block)->szText[kRelkPresetTextSize - 1] = '\0';
      break;
    case WM_RELK_RSP_DEVICE_VIDEO: {
      auto* rsp = static_cast<_RELK_VIDEO_RSP*>(block);
      rsp->audio.szCodec[sizeof rsp->audio.szCodec - 1] = '\0';
      rsp->video.szCodec[sizeof rsp->video.szCodec - 1] = '\0';
      if (rsp->video.nPrivLen < 0 || rsp->video.nPrivLen > static_cast<int32_t>(sizeof rsp->video.priv))
        rsp->video.nPrivLen = 0;
      break;
    }
    case WM_RELK_ALARM_INFO: {
      auto* info = reinterpret_cast<_DEV_ALARM_INFO*>(static_cast<char*>(block) + sizeof(_RELK_KEY_REQ));
      info->szText[sizeof info->szText - 1] = '\0';
      break;
    }
    default: break;
  }
}

namespace {

std::string NewInstanceId() {
  unsigned char bytes[kInstanceIdSize / 2] = {};
  std::random_device random;
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
  static const char kHex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    id.push_back(kHex[b >> 4]);
    id.push_back(kHex[b & 15]);
  }
  return id;
}

}  // namespace

RelkEngine::RelkEngine(RelkTiming timing) : m_timing(timing), m_instanceId(NewInstanceId()) {
  m_keeper = std::thread([this] { KeeperLoop(); });
}

RelkEngine::~RelkEngine() {
  StopRelk();
  std::vector<intptr_t> logins;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [id, login] : m_logins) logins.push_back(id);
  }
  for (intptr_t id : logins) LoginOut(id);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_keeperCv.notify_all();
  m_keeper.join();
  // Links whose threads still hold a reference finish within their poll period.
  for (;;) {
    std::vector<std::shared_ptr<RelkLink>> done;
    bool left = false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      done = TakeUnusedLinks();
      left = !m_retired.empty();
    }
    done.clear();
    if (!left) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void RelkEngine::SetMsgWnd(CMsgTarget* wnd) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_wnd = wnd;
}

// Taking the lock waits for a routing callback in flight, so none runs after this returns.
void RelkEngine::SetGetUserIdCallback(RelkGetUserIdCallback callback, void* user) {
  std::lock_guard<std::mutex> lock(m_routeMutex);
  m_getUserId = callback;
  m_getUserIdValue = user;
}

void RelkEngine::SetForwardGuardCallback(RelkForwardGuardCallback callback, void* user) {
  std::lock_guard<std::mutex> lock(m_routeMutex);
  m_forwardGuard = callback;
  m_forwardGuardValue = user;
}

void RelkEngine::Delete(void* block, int /*kind*/) { FreeBlock(block); }

void RelkEngine::Post(UINT msg, void* wParamBlock, LPARAM lParam, void* lParamBlock) {
  CMsgTarget* wnd = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    wnd = m_wnd;
  }
  if (lParamBlock) lParam = reinterpret_cast<LPARAM>(lParamBlock);
  if (!wnd || !::PostMessage(wnd, msg, reinterpret_cast<WPARAM>(wParamBlock), lParam)) {
    FreeBlock(wParamBlock);
    FreeBlock(lParamBlock);
  }
}

void RelkEngine::Retire(std::shared_ptr<RelkLink> link) {
  if (!link) return;
  link->Shutdown();
  m_retired.push_back(std::move(link));  // under m_mutex
  m_keeperCv.notify_all();
}

// Retired links that nothing but the list holds any more (under m_mutex);
// the caller destroys them, which joins their threads, outside the lock.
std::vector<std::shared_ptr<RelkLink>> RelkEngine::TakeUnusedLinks() {
  std::vector<std::shared_ptr<RelkLink>> done;
  for (auto it = m_retired.begin(); it != m_retired.end();) {
    if (it->use_count() == 1) {
      done.push_back(std::move(*it));
      it = m_retired.erase(it);
    } else {
      ++it;
    }
  }
  return done;
}

void RelkEngine::KeeperLoop() {
  int64_t lastPing = SteadyMs();
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_stopping) {
    m_keeperCv.wait_for(lock, std::chrono::milliseconds(std::min(200, m_timing.pingMs)));
    if (m_stopping) break;
    const int64_t now = SteadyMs();
    const bool ping = now - lastPing >= m_timing.pingMs;
    if (ping) lastPing = now;
    const std::string pingFrame = EncodeFrame(kPing, 0, nullptr, 0);
    for (auto& [id, login] : m_logins) {
      if (now - login->link->LastReceiveMs() > m_timing.silenceMs) login->link->Shutdown();
      else if (ping) login->link->Send(pingFrame);
    }
    KeepPeers(now);
    std::vector<std::shared_ptr<RelkLink>> done = TakeUnusedLinks();
    if (!done.empty()) {
      lock.unlock();
      done.clear();  // joins the links' threads
      lock.lock();
    }
  }
}

// Ends silent links and links that never logged in, and forgets the
// refusals of sources that have kept away long enough (under m_mutex).
void RelkEngine::KeepPeers(int64_t now) {
  for (auto& [id, peer] : m_peers) {
    const bool silent = now - peer->link->LastReceiveMs() > m_timing.silenceMs;
    const bool late = !peer->loggedIn && !peer->loginTried && now - peer->acceptedMs > m_timing.loginMs;
    if (late && !peer->link->Closed()) {
      if (m_silentSources.size() >= kMaxGates) m_silentSources.clear();
      if (m_silentSources.insert(peer->source).second)
        WriteLog(3, "Relk: a link from %s sent no login within %d ms and was closed (logged once until it logs in)",
                 AddressText(peer->source).c_str(), m_timing.loginMs);
    }
    if (silent || late) peer->link->Shutdown();
  }
  for (auto it = m_gates.begin(); it != m_gates.end();)
    it = !it->second.checking && now - it->second.nextMs > kForgetGateMs ? m_gates.erase(it) : std::next(it);
}

}  // namespace kavo::relk

#pragma once
// A message window for one SDK instance: it keeps every relay message with
// copies of its blocks, answers the peer check from a user and digest, and
// returns every block with Relk_Delete of its own engine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <fstream>
#include <sstream>

#include "core/AppUtils.h"
#include "core/Log.h"
#include "live/VssDevInfo.h"
#include "sdk/relk/RelkEngine.h"
#include "sys/MsgTarget.h"

namespace relk_test {

struct Received {
  UINT msg;
  LPARAM lParam;
  std::string block;                  // copy of the wParam block
  std::vector<_RELK_DEV_ITEM> items;  // 9030
  std::string second;                 // 9034: the alarm block
};

class RelkWindow : public CMsgTarget {
 public:
  explicit RelkWindow(kavo::relk::IRelk& relk) : m_relk(relk) { relk.SetMsgWnd(this); }
  // The engine posts here no more; what it posted already is handled, so the
  // blocks those messages carry go back to it.
  ~RelkWindow() override {
    m_relk.SetMsgWnd(nullptr);
    PumpMessages(0);
  }

  std::string user = "admin";
  std::string digest = GetMd5String("admin");
  int checks = 0;
  std::vector<Received> got;
  std::function<void(const Received&)> onMessage;

  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_RELK_CHECK_USER) {
      auto* req = MsgPayload<RelkCheckUserRequest>(lParam);
      ++checks;
      LRESULT r = (Upper(req->szUser) == Upper(user) && Upper(req->szPassword) == Upper(digest)) ? 0 : 1;
      RelkAnswerCheckUser(req, r);
      return r;
    }
    Received r{msg, lParam, {}, {}, {}};
    void* block = reinterpret_cast<void*>(wParam);
    switch (msg) {
      case WM_RELK_RSP_DEVICE_LIST: {
        auto* list = static_cast<_RELK_DEVLIST_RSP*>(block);
        r.items.assign(list->pItems, list->pItems + list->nCount);
        m_relk.Delete(list->pItems, 2);
        break;
      }
      case WM_RELK_ALARM_INFO:
        r.block.assign(static_cast<char*>(block), sizeof(_RELK_KEY_REQ));
        r.second.assign(reinterpret_cast<char*>(lParam), sizeof(_DEV_ALARM_INFO));
        m_relk.Delete(reinterpret_cast<void*>(lParam), 1);
        break;
      case WM_RELK_REQ_DEVICE_VIDEO: r.block.assign(static_cast<char*>(block), sizeof(_RELK_VIDEO_REQ)); break;
      case WM_RELK_RSP_DEVICE_VIDEO: r.block.assign(static_cast<char*>(block), sizeof(_RELK_VIDEO_RSP)); break;
      case WM_RELK_VIDEO_ENDED: r.block.assign(static_cast<char*>(block), sizeof(_RELK_VIDEO_END)); break;
      case WM_RELK_REQ_CLOSE_VIDEO:
      case WM_RELK_DEVICE_STATE:
      case WM_RELK_REQ_PRESET_LIST: r.block.assign(static_cast<char*>(block), sizeof(_RELK_KEY_REQ)); break;
      case WM_RELK_REQ_PTZ_DIRECTION:
      case WM_RELK_REQ_PTZ_ADVANCE: r.block.assign(static_cast<char*>(block), sizeof(_RELK_PTZ_REQ)); break;
      case WM_RELK_REQ_PTZ_PRESET:
      case WM_RELK_RSP_PRESET_LIST: r.block.assign(static_cast<char*>(block), sizeof(_RELK_PRESET_BLOCK)); break;
      case WM_RELK_REQ_REPLAY_START:
      case WM_RELK_REQ_DLOAD_START: r.block.assign(static_cast<char*>(block), sizeof(_RELK_FILE_REQ)); break;
      case WM_RELK_REQ_REPLAY_CONTROL:
      case WM_RELK_REQ_REPLAY_SEEK:
      case WM_RELK_REQ_REPLAY_SPEED:
      case WM_RELK_REQ_DLOAD_STOP: r.block.assign(static_cast<char*>(block), sizeof(_RELK_REPLAY_CTRL)); break;
      case WM_RELK_REQ_REPLAY_CONTROL_BYDATE: r.block.assign(static_cast<char*>(block), sizeof(_RELK_DATE_CTRL)); break;
      case WM_RELK_REPLAY_STOPPED:
      case WM_RELK_DLOAD_STOPPED: r.block.assign(static_cast<char*>(block), sizeof(_RELK_FILE_NOTICE)); break;
      case WM_RELK_RSP_REPLAY_START: r.block.assign(static_cast<char*>(block), sizeof(_RELK_REPLAY_START_RSP)); break;
      default: break;
    }
    if (block) m_relk.Delete(block, 1);
    got.push_back(r);
    if (onMessage) onMessage(got.back());
    return 0;
  }

  int CountOf(UINT msg) const {
    int n = 0;
    for (const Received& r : got) n += r.msg == msg;
    return n;
  }
  const Received* Last(UINT msg) const {
    for (auto it = got.rbegin(); it != got.rend(); ++it)
      if (it->msg == msg) return &*it;
    return nullptr;
  }
  template <typename T>
  static T As(const Received& r) {
    T out{};
    std::memcpy(&out, r.block.data(), std::min(sizeof out, r.block.size()));
    return out;
  }

 private:
  static std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  kavo::relk::IRelk& m_relk;
};

// The program log, open on a file of the test's own while it lives.
class TestLog {
 public:
  TestLog() : m_path("/tmp/relk-test-log-" + std::to_string(::getpid()) + ".txt") {
    std::remove(m_path.c_str());
    m_opened = OpenLog(m_path.c_str()) == 0;
  }
  ~TestLog() {
    if (m_opened) CloseLog();
    std::remove(m_path.c_str());
  }
  bool Opened() const { return m_opened; }
  // Lines that contain `text`.
  int Count(const std::string& text) const {
    std::ifstream in(m_path);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) n += line.find(text) != std::string::npos;
    return n;
  }

 private:
  std::string m_path;
  bool m_opened = false;
};

// Runs the message loop until the condition holds or the limit passes.
inline bool WaitFor(const std::function<bool()>& done, int limitMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    PumpMessages(5);
  }
  return true;
}

// Timings short enough for tests: a silent link is noticed within a second.
inline kavo::relk::RelkTiming FastTiming() {
  kavo::relk::RelkTiming t;
  t.pingMs = 100;
  t.silenceMs = 600;
  t.connectMs = 1000;
  t.answerMs = 2000;
  t.checkUserMs = 3000;
  t.refusalMs = 20;  // a refused login's wait, kept short for the tables of logins
  t.refusalMaxMs = 160;
  return t;
}

// Relk_Login blocks its caller until the server's window has answered the
// peer check, so it runs beside the message loop, as the login thread does.
inline intptr_t LoginWhilePumping(kavo::relk::RelkEngine& client, int port, const std::string& user,
                                  const std::string& password, int32_t* verdict = nullptr) {
  auto result = std::async(std::launch::async,
                           [&] { return client.Login("127.0.0.1", port, user.c_str(), password.c_str(), verdict); });
  WaitFor([&] { return result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 15000);
  return result.get();
}

}  // namespace relk_test

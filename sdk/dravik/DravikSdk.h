#pragma once
// The real recorder SDK: the table of sessions by handle and the callback
// dispatcher. Lock order: the dispatcher's lock, then the table's, then a
// session's; nothing posts to the dispatcher while holding the other two.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "sdk/dravik/DravikDispatcher.h"
#include "sdk/dravik/DravikSession.h"
#include "sdk/dravik/IDravik.h"

class CDravikSdk : public IDravik {
 public:
  CDravikSdk() = default;
  ~CDravikSdk() override;

  // The process's instance behind the C calls.
  static CDravikSdk& Instance();
  // Time-outs of sessions logged in from now on (tests shorten them).
  void SetOptions(const DravikOptions& options);

  int Init() override { return 0; }
  int Login(const char* address, int port, const char* user, const char* password) override;
  int Logout(int handle) override;
  int SetAutoReconnect(bool enable) override;
  int SetStatusEventCallBack(DravikStatusCallBack callback, void* user) override;
  int SetAUXResponseCallBack(DravikAUXResponseCallBack callback, void* user) override;
  int GetConfig(int handle, int command) override;
  int SetConfig(int handle, int command, const char* text, int length) override;
  int SystemControl(int handle, int command, const char* text) override;
  int RestoreConfig(int handle) override;
  int Reboot(int handle) override;
  int GetConfigFile(int handle, const char* path) override;
  int SetConfigFile(int handle, const char* path) override;
  int Upgrade(int handle, const char* path) override;
  int GetUpgradeProgress(int handle) override;

 private:
  std::shared_ptr<CDravikSession> Find(int handle);
  std::shared_ptr<mirtel::PinStore> Pins();  // m_mutex held

  CDravikDispatcher m_dispatcher;  // first: it outlives every session
  std::mutex m_mutex;
  std::map<int, std::shared_ptr<CDravikSession>> m_sessions;
  DravikOptions m_options;
  // The recorder's answers carry its passwords (the account list).
  mirtel::SslCtxPtr m_tls = mirtel::NewClientContext(mirtel::kRecorderProtocol, mirtel::kPlaintextWiped);
  std::shared_ptr<mirtel::PinStore> m_pins;  // of m_options.pinFile
  std::atomic<int> m_nextHandle{1};
  std::atomic<bool> m_autoReconnect{false};
};
